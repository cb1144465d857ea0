#include "encoding/engine_location.h"
#include "encoding/program_path.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace brelox {
namespace {

constexpr const char* kSystemEngineName = "ffmpeg";
constexpr const char* kSystemEnginePath = "/usr/bin/ffmpeg";
constexpr char kSearchPathSeparator = ':';
// CMake writes it at the top of every build tree, where the program and the engine link stand;
// no installation has one beside the program.
constexpr const char* kBuildTreeMarker = "CMakeCache.txt";

// Whether this process may run it: the mode bits alone say nothing of who may.
bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

bool InBuildTree(const std::string& programDir) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(programDir) / kBuildTreeMarker,
                                            error);
}

// Relative folders (an empty entry means the current one) are passed over: which engine a
// program started from a desktop runs must not depend on the folder it was started in.
std::string FindOnSearchPath(std::string_view searchPath) {
    while (!searchPath.empty()) {
        const std::size_t end = searchPath.find(kSearchPathSeparator);
        const std::filesystem::path folder(searchPath.substr(0, end));
        searchPath.remove_prefix(end == std::string_view::npos ? searchPath.size() : end + 1);
        if (folder.is_absolute() && IsExecutableFile(folder / kSystemEngineName)) {
            return (folder / kSystemEngineName).string();
        }
    }
    return {};
}

} // namespace

// An installed program shares its folder (/usr/local/bin, ~/.local/bin) with other tools, one of
// which may well be called "engine": the link beside the program counts only in the build tree.
std::string FindEngine(const std::string& programDir, std::string_view searchPath) {
    const std::string beside = EngineBeside(programDir);
    const bool inBuildTree = InBuildTree(programDir);
    if (inBuildTree && IsExecutableFile(beside)) {
        return beside;
    }
    if (std::string found = FindOnSearchPath(searchPath); !found.empty()) {
        return found;
    }
    // Without any, the failure to start names the first place looked at.
    return inBuildTree && !IsExecutableFile(kSystemEnginePath) ? beside : kSystemEnginePath;
}

std::string FindEngine(const std::string& programDir) {
    const char* searchPath = std::getenv("PATH");
    return FindEngine(programDir, searchPath != nullptr ? searchPath : "");
}

} // namespace brelox
