/*
 * Checks how BuildCommandLine turns a task into the engine's command line. Tasks are made from the
 * real profile list. Most checks split the finished line with SplitCommandLine and compare
 * argument lists, so they test what the engine receives rather than how the line is quoted; one
 * test pins the exact text. A parameterised table gives each format's starting arguments, and
 * other tests cover overrides, unknown profiles, the mapping functions and the program directory.
 * One test launches a helper that prints its arguments, to see troublesome paths arrive intact.
 */
#include "encoding/argument_quoting.h"
#include "encoding/command_line.h"
#include "encoding/process_runner.h"
#include "model/utf8_path.h"
#include "support/test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace brelox {
namespace {

using Args = std::vector<std::string>;

const std::string kProgramDir = "/opt/Apps/Conv";
const std::string kInput = "/home/user/Videos/My Clip.flv";
const std::string kOutputStem = "/home/user/Converted Files/My Clip";

// The profile list is built afresh for each task. An unknown profile leaves the options at their
// defaults and the output path empty. Otherwise a preset whose name matches replaces the profile's
// current options, and with no match the current options stay.
Task MakeTask(const std::string& profileName, const std::string& preset = {}) {
    ProfileList profiles;
    BuildProfileList(profiles);
    const Profile* profile = FindProfile(profiles, profileName);
    Task task;
    task.sourcePath = kInput;
    task.targetFormat = profileName;
    if (profile != nullptr) {
        task.advanced = profile->current;
        task.outputPath = kOutputStem + profile->extension;
        for (const auto& candidate : profile->presets) {
            if (candidate.preset == preset) {
                task.advanced = candidate;
            }
        }
    }
    return task;
}

Args ArgumentsOf(const Task& task) {
    Args args = SplitCommandLine(task.commandLine);
    return args;
}

// The engine receives its own path, -y, -i and the input first, then the format's arguments, and
// the output last.
Args Expected(const Args& middle, const std::string& output) {
    Args args = {kProgramDir + kPathSeparator + kEngineFileName, "-y", "-i", kInput};
    args.insert(args.end(), middle.begin(), middle.end());
    args.push_back(output);
    return args;
}

// The engine, input and output paths are quoted, while option arguments are bare.
TEST(CommandLine, Mp4PspStartupOptionsGiveTheExactLine) {
    Task task = MakeTask("MP4-PSP");
    BuildCommandLine(task, kProgramDir);
    const std::string engine = kProgramDir + kPathSeparator + kEngineFileName;
    EXPECT_EQ(task.commandLine, "\"" + engine +
                                    "\" -y -i \"/home/user/Videos/My Clip.flv\""
                                    " -acodec aac -vcodec mpeg4 -ac 1 -ab 16k -s 320X240 -b 150k"
                                    " -r 14.985 \"/home/user/Converted Files/My Clip.mp4\"");
#ifdef _WIN32
    EXPECT_EQ(engine, "/opt/Apps/Conv\\engine.dll");
#else
    EXPECT_EQ(engine, "/opt/Apps/Conv/engine");
#endif
}

struct GroupCase {
    std::string profile;
    std::string preset;
    Args middle;
};

// GoogleTest finds this printer through argument-dependent lookup and uses it to name a failing
// case, as in "Mobile Phone-3GP / Nokia N93".
static void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.profile << (c.preset.empty() ? "" : " / ") << c.preset;
}

class CommandLineGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(CommandLineGroups, ToolReceivesTheProfilesArguments) {
    Task task = MakeTask(GetParam().profile, GetParam().preset);
    BuildCommandLine(task, kProgramDir);
    EXPECT_EQ(ArgumentsOf(task), Expected(GetParam().middle, task.outputPath)) << task.commandLine;
}

// Every format with the options it starts with (or one of its presets).
const std::vector<GroupCase> kEveryFormat = {
    {"MP4-PSP",
     "",
     {"-acodec", "aac", "-vcodec", "mpeg4", "-ac", "1", "-ab", "16k", "-s", "320X240", "-b", "150k",
      "-r", "14.985"}},
    {"Mobile Phone-3GP",
     "Nokia N93",
     {"-acodec", "aac", "-vcodec", "h263", "-ac", "1", "-ab", "128k", "-s", "352X288", "-b", "256k",
      "-r", "15", "-ar", "22050"}},
    {"MP3", "", {"-ab", "16k", "-ac", "1"}},
    {"MPEG-VCD", "VCD NTSC", {"-target", "ntsc-vcd"}},
    {"MPEG-SVCD", "SVCD PAL", {"-target", "pal-svcd"}},
    {"MPEG2-DVD", "DVD NTSC", {"-target", "ntsc-dvd"}},
    {"Flash-SWF", "", {"-ac", "1", "-ab", "32k", "-s", "160X120", "-b", "128k", "-r", "14.985"}},
    {"Quick Time-MOV",
     "",
     {"-ac", "1", "-ab", "32k", "-s", "160X120", "-b", "128k", "-r", "14.985"}},
    {"Zune Video",
     "",
     {"-acodec", "aac", "-vcodec", "libxvid", "-ac", "1", "-ab", "32k", "-s", "160X120", "-b",
      "128k", "-r", "14.985"}},
    {"AVI-Xvid", "High Quality", {"-acodec", "mp3", "-ac", "2", "-ab", "128k", "-b", "900k"}},
    {"MP4-iPod",
     "",
     {"-acodec", "aac", "-vcodec", "h264", "-ac", "1", "-ab", "32k", "-s", "160X120", "-b", "128k",
      "-r", "14.985"}},
};

// Test names may hold only letters, digits and underscores, so other characters are dropped:
// "Mobile Phone-3GP" becomes MobilePhone3GP. Each profile appears once in the table, so the names
// stay unique.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, CommandLineGroups, ::testing::ValuesIn(kEveryFormat),
                         [](const auto& info) {
                             std::string name = info.param.profile;
                             std::erase_if(name, [](char c) {
                                 return !std::isalnum(static_cast<unsigned char>(c));
                             });
                             return name;
                         });

// Equal counts plus a row for every profile name mean the table covers each format, so a new
// profile fails here until it gets a worked example.
TEST(CommandLine, TheTableOfGroupsCoversEveryFormat) {
    ProfileList profiles;
    BuildProfileList(profiles);
    EXPECT_EQ(profiles.size(), kEveryFormat.size());
    for (const Profile& profile : profiles) {
        EXPECT_TRUE(std::any_of(kEveryFormat.begin(), kEveryFormat.end(),
                                [&](const GroupCase& c) { return c.profile == profile.name; }))
            << profile.name << " has no worked example";
    }
}

// Overrides change the values, not the order: MP3 still gives -ab before -ac, and the bitrate text
// loses its unit.
TEST(CommandLine, Mp3StereoAt128k) {
    Task task = MakeTask("MP3");
    task.advanced.channels = "Stereo";
    task.advanced.audioBitrate = "128k bits/s";
    BuildCommandLine(task, kProgramDir);
    EXPECT_EQ(ArgumentsOf(task), Expected({"-ab", "128k", "-ac", "2"}, kOutputStem + ".mp3"));
}

// Indices 0 to 3 hold the engine, -y, -i and the input, so the codec option must come first among
// the format's arguments.
TEST(CommandLine, AviXvidAlwaysEncodesAudioAsMp3) {
    Task task = MakeTask("AVI-Xvid");
    task.advanced.audioCodec = "AMR-NB";
    BuildCommandLine(task, kProgramDir);
    const Args args = ArgumentsOf(task);
    ASSERT_GE(args.size(), 6u);
    EXPECT_EQ(args[4], "-acodec");
    EXPECT_EQ(args[5], "mp3");
}

// WebM is not in the profile list. A disc format with "Custom Quality" or no preset adds nothing,
// which leaves only the input and the output.
TEST(CommandLine, UnknownProfileAndEmptyDiscPresetGiveInputAndOutputOnly) {
    for (const auto& [profile, preset] : std::vector<std::pair<std::string, std::string>>{
             {"WebM", "Custom Quality"}, {"MPEG-VCD", "Custom Quality"}, {"MPEG2-DVD", ""}}) {
        Task task = MakeTask(profile);
        task.advanced.preset = preset;
        task.outputPath = "/out/x.mpg";
        BuildCommandLine(task, kProgramDir);
        EXPECT_EQ(ArgumentsOf(task), Expected({}, "/out/x.mpg")) << profile << "/" << preset;
    }
}

// The built line is kept in the task, so changing the profile afterwards leaves it as it was.
TEST(CommandLine, LaterProfileChangesLeaveTheTaskAlone) {
    ProfileList profiles;
    BuildProfileList(profiles);
    Profile* psp = FindProfile(profiles, "MP4-PSP");
    ASSERT_NE(psp, nullptr);
    Task task = MakeTask("MP4-PSP");
    task.advanced = psp->current;
    BuildCommandLine(task, kProgramDir);
    const std::string before = task.commandLine;
    psp->current.videoBitrate = "1000k bits/s";
    EXPECT_EQ(task.commandLine, before);
}

// Without a directory argument, the engine path starts with ProgramDirectory().
// filesystem::equivalent compares the directories by identity, so different spellings of the same
// path still match.
TEST(CommandLine, ProgramDirectoryIsWhereTheRunningExecutableIs) {
    Task task = MakeTask("MP3");
    BuildCommandLine(task);
    EXPECT_TRUE(std::filesystem::equivalent(Utf8Path(ProgramDirectory()), BRELOX_TEST_PROGRAM_DIR))
        << ProgramDirectory();
    EXPECT_EQ(SplitCommandLine(task.commandLine).at(0),
              ProgramDirectory() + kPathSeparator + kEngineFileName);
}

struct ArgumentCase {
    std::string (*function)(const std::string&);
    std::string option;
    std::string expected;
};

// Matching is exact and case-sensitive: "aac" and "stereo" give nothing, while "AAC" and "Stereo"
// map. Bitrate texts lose leading spaces and their unit, and an empty text gives no argument.
TEST(CommandLine, ArgumentFunctionsMapOnlyKnownTexts) {
    const std::vector<ArgumentCase> cases = {
        {AudioCodecArg, "AAC", "-acodec aac"},
        {AudioCodecArg, "AMR-NB", "-acodec amr_nb"},
        {AudioCodecArg, "AMR-WB", "-acodec amr_wb"},
        {AudioCodecArg, "mp3", "-acodec mp3"},
        {AudioCodecArg, "aac", ""},
        {VideoCodecArg, "H263", "-vcodec h263"},
        {VideoCodecArg, "MPEG4", "-vcodec mpeg4"},
        {VideoCodecArg, "H264", "-vcodec h264"},
        {VideoCodecArg, "XVID", "-vcodec libxvid"},
        {VideoCodecArg, "Zune Video", "-vcodec libxvid"},
        {VideoCodecArg, "Flash SWF", ""},
        {VideoCodecArg, "QuickTime", ""},
        {ChannelsArg, "Mono", "-ac 1"},
        {ChannelsArg, "Stereo", "-ac 2"},
        {ChannelsArg, "stereo", ""},
        {ResolutionArg, "320X240", "-s 320X240"},
        {ResolutionArg, "", ""},
        {AudioBitrateArg, "128k bits/s", "-ab 128k"},
        {AudioBitrateArg, "  64k bits/s", "-ab 64k"},
        {AudioBitrateArg, "", ""},
        {VideoBitrateArg, "512k bits/s", "-b 512k"},
        {FrameRateArg, "29.97 fps", "-r 29.97"},
        {FrameRateArg, "25", "-r 25"},
        {SampleRateArg, "44100 HZ", "-ar 44100"},
        {SampleRateArg, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.function(c.option), c.expected) << "option text \"" << c.option << "\"";
    }
}

// What the child really receives, through the runner, for paths that a shell or a careless
// splitter would break apart or act upon.
TEST(CommandLine, HostilePathsReachTheToolAsOneArgumentEach) {
    testing::TempDir dir;
#ifdef _WIN32
    // Quotes and backslashes cannot be part of a Windows file name; a name beyond ASCII can.
    const std::string programDir = dir / "Program Files $(x) \xC3\xA9";
    std::filesystem::create_directory(Utf8Path(programDir));
    std::filesystem::copy_file(testing::kPrintArgsPath,
                               Utf8Path(programDir + kPathSeparator + kEngineFileName));
#else
    // The directory name holds a quote, a backslash and a command substitution. The engine inside
    // it is a link to the argument-printing helper.
    const std::string programDir = dir / "Program \"Files\" \\ $(x)";
    std::filesystem::create_directory(programDir);
    std::filesystem::create_symlink(testing::kPrintArgsPath, programDir + "/engine");
#endif

    // Each name would break a naive splitter or a shell: spaces and tabs, quotes with and without
    // backslashes before them, a trailing backslash, command substitution, wildcards, command
    // separators, text beyond ASCII, and a name starting with a dash.
    const std::vector<std::string> names = {
        "with space.flv",
        "quote\"inside.flv",
        "back\\slash.flv",
        "trailing backslash\\",
        "two\\\\\"quoted\\\".flv",
        "$(touch PWNED).flv",
        "`touch PWNED`;rm -rf x.flv",
        "star*?.flv",
        "semi;colon & pipe | amp.flv",
        "vid\xC3\xA9o \xE6\x97\xA5\xE6\x9C\xAC.flv",
        "tab\there.flv",
        "-y.flv",
    };
    for (const auto& name : names) {
        Task task;
        task.sourcePath = dir / name;
        task.outputPath = dir / ("out " + name);
        task.targetFormat = "MP3";
        task.advanced.audioBitrate = "64k bits/s";
        BuildCommandLine(task, programDir);

        CProcessRunner runner;
        // The helper's standard output is piped so that its printout can be read back.
        runner.flags = CProcessRunner::RUN_STDOUT_PIPE;
        ASSERT_EQ(runner.Launch(task.commandLine), 0) << task.commandLine;
        ASSERT_EQ(runner.WaitExit(10000), 1);
        std::string output;
        char buffer[4096];
        // Everything available is read, and each ReadOutput count decides how many bytes are
        // appended.
        for (long n; (n = runner.BytesAvailable()) > 0;) {
            output.append(buffer, runner.ReadOutput(buffer, sizeof buffer));
        }
        Args received;
        // The helper's output is taken as NUL-terminated arguments, and text after the last NUL is
        // dropped. The expected list starts at -y, without the program's own path.
        for (std::size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos;
             start = end + 1) {
            received.push_back(output.substr(start, end - start));
        }
        EXPECT_EQ(received, (Args{"-y", "-i", task.sourcePath, "-ab", "64k", task.outputPath}))
            << task.commandLine;
    }
    // Had any shell run the substitutions in these names, a PWNED file would exist in the working
    // directory or in the temporary one.
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
    EXPECT_FALSE(std::filesystem::exists(dir / "PWNED"));
}

// Whitespace separates arguments outside quotes. Backslashes are literal unless they come before a
// quote. Before a quote, an even run halves and the quote opens or closes, while an odd run halves
// and the quote is kept. For example, the line "\\" y, with two backslashes before the closing
// quote, gives a single backslash and y. An empty pair of quotes is an empty argument, and an
// empty line has no arguments.
TEST(ArgumentQuoting, SplitterFollowsTheBackslashRules) {
    const std::vector<std::pair<std::string, Args>> cases = {
        {"a b\tc", {"a", "b", "c"}}, {"  lead   trail  ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}}, {"a\\b \\\\c", {"a\\b", "\\\\c"}},
        {"\\\"x\\\"", {"\"x\""}},    {"\"\\\\\" y", {"\\", "y"}},
        {"\"\\\\\\\"\"", {"\\\""}},  {"\"\" x", {"", "x"}},
        {"ab\"c d\"e", {"abc de"}},  {"", {}},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(SplitCommandLine(line), expected) << "line: " << line;
    }
}

} // namespace
} // namespace brelox
