/*
 * Turns a task's source and output paths, its target profile name and its advanced options into
 * the single command line for the encoding engine. Each option is mapped through a small lookup
 * table to an engine argument, and the profile decides which of those arguments it carries.
 * BuildCommandLineWithEngine then joins the engine path, the overwrite and input flags, the
 * profile arguments and the output path. Paths go through QuoteArgument so that SplitCommandLine
 * recovers each one whole. Profiles not named here take their arguments from
 * ModernFormatArguments.
 */
#include "encoding/command_line.h"

#include "encoding/argument_quoting.h"
#include "encoding/engine_location.h"
#include "encoding/modern_formats.h"

#include <initializer_list>
#include <utility>

namespace brelox {
namespace {

using Mapping = std::initializer_list<std::pair<const char*, const char*>>;

// Exact, case-sensitive match against the table. Unknown or empty text maps to the empty text,
// which Argument then turns into no option at all.
std::string Map(const Mapping& mapping, const std::string& text) {
    for (const auto& [from, to] : mapping) {
        if (text == from) {
            return to;
        }
    }
    return {};
}

// Takes the leading number of labels such as "128k bits/s". For "  128k bits/s" start is 2 and the
// next space is at 6, giving "128k". With no later space, substr takes the rest. All-space or
// empty text gives empty.
std::string FirstWord(const std::string& text) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        return {};
    }
    return text.substr(start, text.find(' ', start) - start);
}

// An empty value drops the option name as well, so an unmapped choice yields nothing rather than a
// bare "-ab ".
std::string Argument(const char* option, const std::string& value) {
    return value.empty() ? std::string() : option + value;
}

// An argument that maps to nothing still leaves its separating space.
std::string Group(std::initializer_list<std::string> arguments) {
    std::string text;
    for (const auto& argument : arguments) {
        text += ' ';
        text += argument;
    }
    return text;
}

// Disc profiles pass only the engine's -target preset, with none of the other options. A preset
// name missing from the table gives no arguments at all.
std::string DiscTarget(const std::string& preset) {
    return Map({{"VCD PAL", " -target pal-vcd"},
                {"VCD NTSC", " -target ntsc-vcd"},
                {"SVCD NTSC", " -target ntsc-svcd"},
                {"SVCD PAL", " -target pal-svcd"},
                {"DVD NTSC", " -target ntsc-dvd"},
                {"DVD PAL", " -target pal-dvd"}},
               preset);
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

// The result starts each argument with a space, since it is appended straight after the input
// path. The first matching branch wins. Some profiles fix the audio codec (AAC, mp3) instead of
// using o.audioCodec, and only Mobile Phone-3GP passes the sample rate.
std::string ProfileArguments(const std::string& profile, const AdvancedOptions& o) {
    if (IsOneOf(profile, {"MP4-PSP", "MP4-iPod", "Zune Video"})) {
        return Group({AudioCodecArg("AAC"), VideoCodecArg(o.videoCodec), ChannelsArg(o.channels),
                      AudioBitrateArg(o.audioBitrate), ResolutionArg(o.resolution),
                      VideoBitrateArg(o.videoBitrate), FrameRateArg(o.frameRate)});
    }
    if (profile == "MP3") {
        return Group({AudioBitrateArg(o.audioBitrate), ChannelsArg(o.channels)});
    }
    if (IsOneOf(profile, {"MPEG-VCD", "MPEG-SVCD", "MPEG2-DVD"})) {
        return DiscTarget(o.preset);
    }
    if (IsOneOf(profile, {"Flash-SWF", "Quick Time-MOV"})) {
        return Group({ChannelsArg(o.channels), AudioBitrateArg(o.audioBitrate),
                      ResolutionArg(o.resolution), VideoBitrateArg(o.videoBitrate),
                      FrameRateArg(o.frameRate)});
    }
    if (profile == "Mobile Phone-3GP") {
        return Group({AudioCodecArg(o.audioCodec), VideoCodecArg(o.videoCodec),
                      ChannelsArg(o.channels), AudioBitrateArg(o.audioBitrate),
                      ResolutionArg(o.resolution), VideoBitrateArg(o.videoBitrate),
                      FrameRateArg(o.frameRate), SampleRateArg(o.sampleRate)});
    }
    if (profile == "AVI-Xvid") {
        return Group({AudioCodecArg("mp3"), VideoCodecArg(o.videoCodec), ChannelsArg(o.channels),
                      AudioBitrateArg(o.audioBitrate), ResolutionArg(o.resolution),
                      VideoBitrateArg(o.videoBitrate), FrameRateArg(o.frameRate)});
    }
    // Any other profile name, known or not, falls through to ModernFormatArguments. Its arguments
    // arrive already split and are therefore quoted one by one.
    std::string text;
    for (const std::string& argument : ModernFormatArguments(profile, o)) {
        text += ' ';
        // Filters hold no spaces, so the line stays readable; anything else is quoted.
        const bool plain =
            !argument.empty() && argument.find_first_of(" \t\"") == std::string::npos;
        text += plain ? argument : QuoteArgument(argument);
    }
    return text;
}

} // namespace

std::string AudioCodecArg(const std::string& audioCodec) {
    return Argument(
        "-acodec ",
        Map({{"AAC", "aac"}, {"AMR-NB", "amr_nb"}, {"AMR-WB", "amr_wb"}, {"mp3", "mp3"}},
            audioCodec));
}

// Both XVID and the Zune Video choice select libxvid. A codec name missing from the table gives no
// -vcodec at all.
std::string VideoCodecArg(const std::string& videoCodec) {
    // FFmpeg knows the Xvid encoder only as "libxvid".
    return Argument("-vcodec ", Map({{"H263", "h263"},
                                     {"MPEG4", "mpeg4"},
                                     {"H264", "h264"},
                                     {"XVID", "libxvid"},
                                     {"Zune Video", "libxvid"}},
                                    videoCodec));
}

// Only Mono and Stereo map; any other channel label produces no -ac argument.
std::string ChannelsArg(const std::string& channels) {
    return Argument("-ac ", Map({{"Mono", "1"}, {"Stereo", "2"}}, channels));
}

std::string ResolutionArg(const std::string& resolution) {
    return Argument("-s ", resolution);
}

std::string AudioBitrateArg(const std::string& audioBitrate) {
    return Argument("-ab ", FirstWord(audioBitrate));
}

std::string VideoBitrateArg(const std::string& videoBitrate) {
    return Argument("-b ", FirstWord(videoBitrate));
}

std::string FrameRateArg(const std::string& frameRate) {
    return Argument("-r ", FirstWord(frameRate));
}

std::string SampleRateArg(const std::string& sampleRate) {
    return Argument("-ar ", FirstWord(sampleRate));
}

// This places the engine beside programDir, which defaults to ProgramDirectory(); it does not use
// FindEngine's search.
void BuildCommandLine(Task& task, const std::string& programDir) {
    BuildCommandLineWithEngine(task, EngineBeside(programDir));
}

void BuildCommandLineWithEngine(Task& task, const std::string& enginePath) {
    // Every path is quoted, the tool's own included, so that a path holding spaces, quotes or
    // backslashes reaches the tool as exactly one argument. Directories have no short form here;
    // paths are passed as they stand.
    std::string line = QuoteArgument(enginePath);
    // -y lets the engine overwrite an existing output file without asking, and -i marks the next
    // argument as the input.
    line += " -y -i ";
    line += QuoteArgument(task.sourcePath);
    // ProfileArguments supplies its own leading spaces, so only the output path needs a space
    // added.
    line += ProfileArguments(task.targetFormat, task.advanced);
    line += ' ';
    line += QuoteArgument(task.outputPath);
    task.commandLine = std::move(line);
}

} // namespace brelox
