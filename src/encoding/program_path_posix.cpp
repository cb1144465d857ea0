/*
 * Finds the executable's directory by reading the /proc/self/exe link and taking its parent; any
 * error reading the link yields empty text.
 */
#include "encoding/program_path.h"

#include <filesystem>

namespace brelox {

const char kPathSeparator = '/';
const char* const kEngineFileName = "engine";

std::string ProgramDirectory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return executable.parent_path().string();
}

} // namespace brelox
