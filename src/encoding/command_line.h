#pragma once

#include "encoding/profiles.h"
#include "encoding/program_path.h"
#include "model/task.h"

#include <string>

namespace brelox {

// Argument functions: each gives the complete argument ("-ab 128k") or the empty text when the
// option maps to nothing.
std::string AudioCodecArg(const std::string& audioCodec);
std::string VideoCodecArg(const std::string& videoCodec);
std::string ChannelsArg(const std::string& channels);
std::string ResolutionArg(const std::string& resolution);
std::string AudioBitrateArg(const std::string& audioBitrate);
std::string VideoBitrateArg(const std::string& videoBitrate);
std::string FrameRateArg(const std::string& frameRate);
std::string SampleRateArg(const std::string& sampleRate);

// Fills task.commandLine from the task's paths, profile name and options. The tool is the
// engine in `programDir`.
void BuildCommandLine(Task& task, const std::string& programDir = ProgramDirectory());

// The same with the tool at `enginePath`.
void BuildCommandLineWithEngine(Task& task, const std::string& enginePath);

} // namespace brelox
