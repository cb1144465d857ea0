#pragma once

#include <string>

namespace brelox {

// The separator between a directory and a name on this system.
extern const char kPathSeparator;

// The file name of the encoder beside the program.
extern const char* const kEngineFileName;

// The directory that holds the running executable, without a trailing separator (a root keeps
// its separator). Empty when it cannot be found.
std::string ProgramDirectory();

} // namespace brelox
