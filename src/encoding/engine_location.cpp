/*
 * Joins a program folder and the engine's file name, adding a separator only when one is missing.
 */
#include "encoding/engine_location.h"

#include "encoding/program_path.h"

namespace brelox {

std::string EngineBeside(const std::string& programDir) {
    std::string path = programDir;
    if (path.empty() || path.back() != kPathSeparator) {
        path += kPathSeparator;
    }
    return path + kEngineFileName;
}

} // namespace brelox
