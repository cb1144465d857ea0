#pragma once

#include <string>
#include <string_view>

namespace brelox {

// The engine beside a program in `programDir`.
std::string EngineBeside(const std::string& programDir);

// The engine a program in `programDir` runs. In the build tree (its folder holds the
// CMakeCache.txt that CMake writes there) the `engine` link beside the program, when this process
// may run it; otherwise, and always for an installed program, the system's FFmpeg: the first
// `ffmpeg` this process may run in the absolute folders of `searchPath` (written as PATH is),
// else /usr/bin/ffmpeg. An `engine` beside an installed program is never run.
std::string FindEngine(const std::string& programDir, std::string_view searchPath);

// The same with this process's PATH.
std::string FindEngine(const std::string& programDir);

} // namespace brelox
