#pragma once

#include <string>
#include <string_view>

namespace brelox {

// The engine beside a program in `programDir`.
std::string EngineBeside(const std::string& programDir);

// The engine a program in `programDir` runs. The `engine` beside the program when one stands
// there (the build tree's link); otherwise the system's FFmpeg, as an installed package has it:
// the first executable `ffmpeg` in the folders of `searchPath` (written as PATH is), then
// /usr/bin/ffmpeg. When there is none, the engine beside the program, so that the failure to
// start it names the first place looked at.
std::string FindEngine(const std::string& programDir, std::string_view searchPath);

// The same with this process's PATH.
std::string FindEngine(const std::string& programDir);

} // namespace brelox
