#include "encoding/engine_location.h"

namespace brelox {

// On Windows the program is delivered with its engine beside it; no search path is looked at,
// so that which engine runs never depends on how the program was started.
std::string FindEngine(const std::string& programDir, std::string_view) {
    return EngineBeside(programDir);
}

std::string FindEngine(const std::string& programDir) {
    return EngineBeside(programDir);
}

} // namespace brelox
