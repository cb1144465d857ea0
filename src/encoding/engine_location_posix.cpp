#include "encoding/engine_location.h"
#include "encoding/program_path.h"

#include <cstdlib>
#include <filesystem>

namespace brelox {
namespace {

constexpr const char* kSystemEngineName = "ffmpeg";
constexpr const char* kSystemEnginePath = "/usr/bin/ffmpeg";
constexpr char kSearchPathSeparator = ':';

bool IsExecutableFile(const std::filesystem::path& path) {
    using std::filesystem::perms;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::is_regular_file(status) &&
           (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
               perms::none;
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

std::string FindEngine(const std::string& programDir, std::string_view searchPath) {
    const std::string beside = EngineBeside(programDir);
    if (IsExecutableFile(beside)) {
        return beside;
    }
    if (std::string found = FindOnSearchPath(searchPath); !found.empty()) {
        return found;
    }
    if (IsExecutableFile(kSystemEnginePath)) {
        return kSystemEnginePath;
    }
    return beside;
}

std::string FindEngine(const std::string& programDir) {
    const char* searchPath = std::getenv("PATH");
    return FindEngine(programDir, searchPath != nullptr ? searchPath : "");
}

} // namespace brelox
