// What a task ends with when the real FFmpeg converts it, slowed, held, killed or refused.
#include "encoding/command_line.h"
#include "encoding/ffmpeg_encoder.h"
#include "run/scheduler.h"
#include "support/recording_host.h"
#include "support/test_support.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace brelox {
namespace {

using namespace std::chrono_literals;
using testing::RecordingHost;

// How a case interferes with the running engine, and what its output file must look like
// afterwards.
enum class Meddle { None, Hold, Kill };
enum class Output { Playable, Cut, Absent, Kept };

struct EngineCase {
    const char* name;
    const char* input;   // a file of the suite's clip folder
    const char* profile; // with its startup options, or the preset below
    const char* preset;
    const char* engineLine; // shell lines the stand-in engine runs before it becomes FFmpeg
    const char* ffmpegOptions;
    Meddle meddle;
    TaskStatus status;
    const char* reason; // a part of the reason; "" for none at all
    Output output;
};

static void PrintTo(const EngineCase& c, std::ostream* out) {
    *out << c.name;
}

class EngineOutcomeTest : public ::testing::TestWithParam<EngineCase> {
protected:
    // The clips are made once and shared by every case. raw.h264 is a bare stream with no
    // container, clip.ts feeds the FIFO case, and short.mp4 lasts 0.52 s. The last file is a copy
    // whose name reads like an engine duration line.
    static void SetUpTestSuite() {
        clips_ = new testing::TempDir;
        const std::string clip = *clips_ / "clip.mp4";
        testing::MakeClip(clip, 4);
        Engine({"-v", "error", "-y", "-i", clip, "-an", "-c:v", "libx264", "-f", "h264",
                *clips_ / "raw.h264"});
        Engine({"-v", "error", "-y", "-i", clip, "-c:v", "libx264", "-c:a", "aac", "-f", "mpegts",
                *clips_ / "clip.ts"});
        Engine({"-v", "error", "-y", "-i", clip, "-t", "0.52", *clips_ / "short.mp4"});
        std::filesystem::copy_file(clip, *clips_ / "Duration: 99999.mp4");
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }

    // The real engine is prepended, and any nonzero exit fails the suite setup, naming the output
    // file.
    static void Engine(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), testing::kEnginePath);
        ASSERT_EQ(testing::RunProgram(arguments), 0) << arguments.back();
    }

    // An engine beside the program that notes the process id of every conversion it runs.
    void WriteStandIn(const EngineCase& c) {
        const std::string path = dir / "engine";
        std::ofstream script(path);
        script << "#!/bin/sh\n"
               << "[ \"$1\" = -hide_banner ] && exec '" << testing::kEnginePath << "' \"$@\"\n"
               << "echo $$ >> '" << runs << "'\n"
               << c.engineLine << "\n"
               << "exec '" << testing::kEnginePath << "' " << c.ffmpegOptions << " \"$@\"\n";
        script.close();
        // Without the execute bit, the scheduler could not start the script as an engine.
        chmod(path.c_str(), 0755);
    }

    Task MakeTask(const EngineCase& c) {
        ProfileList profiles;
        BuildProfileList(profiles);
        // The profile is dereferenced unchecked, so each case must name one that BuildProfileList
        // defines.
        const Profile* profile = FindProfile(profiles, c.profile);
        Task task;
        task.sourcePath = *clips_ / c.input;
        task.targetFormat = c.profile;
        task.advanced = profile->current;
        // A preset matching the case's name replaces the profile's current settings. An empty
        // preset keeps them.
        for (const auto& preset : profile->presets) {
            if (preset.preset == c.preset) {
                task.advanced = preset;
            }
        }
        // Both cases force a rate the AAC encoder refuses. FileThereBefore thus fails the same way
        // while a file already stands at its output path.
        if (std::string(c.name) == "AacAt11000Hz" || std::string(c.name) == "FileThereBefore") {
            task.advanced.sampleRate = "11000 HZ";
        }
        // The case's name in the output path keeps cases apart within the test's own directory.
        task.outputPath = dir / ("out of " + std::string(c.name) + profile->extension);
        BuildCommandLine(task, dir.Path().string());
        return task;
    }

    // Waits for the first percentage above 0, then holds or kills the engine.
    void Meddle(Meddle how) {
        if (how == Meddle::None) {
            return;
        }
        ASSERT_TRUE(WaitForProgress()) << "no progress to meddle with";
        // stoi stops at the first newline, so this is the first conversion's process id.
        const pid_t engine = std::stoi(testing::ReadFile(runs));
        if (how == Meddle::Kill) {
            kill(engine, SIGKILL);
            return;
        }
        // Silent for longer than a poll, with progress shown: only the exit may end the run.
        kill(engine, SIGSTOP);
        std::this_thread::sleep_for(3s);
        EXPECT_FALSE(host.Has("row 0 Done") || host.Has("row 0 Error")) << "ended while held";
        kill(engine, SIGCONT);
    }

    // Scans the recorded events every 20 ms for up to 30 s.
    bool WaitForProgress() {
        for (auto waited = 0ms; waited < 30s; waited += 20ms) {
            for (const auto& event : host.Events()) {
                if (event.starts_with("position ") && event != "position 0") {
                    return true;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    static testing::TempDir* clips_;
    testing::TempDir dir;
    std::string runs = dir / "runs";
    TaskList tasks;
    std::unique_ptr<CEncoder> encoder = CreateEncoder(ENCODER_FFMPEG);
    Settings settings;
    RecordingHost host;
    // Declared last so it is built after, and destroyed before, the tasks, encoder, settings and
    // host it refers to.
    CScheduler scheduler{tasks, *encoder, settings, host};
};

testing::TempDir* EngineOutcomeTest::clips_ = nullptr;

TEST_P(EngineOutcomeTest, StatusFollowsTheEnginesExitAndKeepsItsReason) {
    const EngineCase& c = GetParam();
    WriteStandIn(c);
    tasks.Add(MakeTask(c));
    const std::string output = tasks.At(0).outputPath;
    // An empty file made before the run, which the Kept case checks is still there afterwards.
    if (c.output == Output::Kept) {
        testing::WriteFile(output, "");
    }
    // A FIFO is read as it is written, with no length to be known.
    std::jthread writer; // joined however the test ends
    if (std::string(c.input) == "fifo") {
        ASSERT_EQ(mkfifo(tasks.At(0).sourcePath.c_str(), 0600), 0);
        // Opening a FIFO for writing blocks until the engine opens it for reading, so the writer
        // needs a thread of its own.
        writer = std::jthread([&] {
            const std::string fifo = tasks.At(0).sourcePath;
            std::ofstream(fifo, std::ios::binary) << testing::ReadFile(*clips_ / "clip.ts");
        });
    }

    ASSERT_TRUE(scheduler.Start());
    Meddle(c.meddle);
    ASSERT_TRUE(host.WaitFor("ended", 120s));
    scheduler.Wait();

    EXPECT_EQ(tasks.GetStatus(0), c.status);
    const std::string reason = tasks.GetReason(0);
    // The reason the host was shown must equal the one stored in the task list.
    EXPECT_EQ(host.Reason(0), reason);
    // An empty expected reason means the task must end with no reason at all, not just any reason.
    if (*c.reason == '\0') {
        EXPECT_EQ(reason, "");
    } else {
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    switch (c.output) {
    case Output::Playable:
        EXPECT_TRUE(testing::FfmpegCanRead(output)) << output;
        EXPECT_TRUE(host.Has("position 100"));
        break;
    case Output::Cut:
        EXPECT_FALSE(testing::FfmpegCanRead(output)) << "a cut file should not pass for whole";
        break;
    case Output::Absent:
        EXPECT_FALSE(std::filesystem::exists(output)) << "a failed task leaves no empty file";
        break;
    case Output::Kept:
        EXPECT_TRUE(std::filesystem::exists(output)) << "a file there before is not touched";
        break;
    }
}

// ":" is the shell's no-op, for cases with no extra lines.
constexpr const char* kNoLine = ":";

// With "-re" the engine reads at the clip's own rate, so there is time to stop or kill it mid-run.
// With "ulimit -f 40", writing past the shell's size limit raises SIGXFSZ, signal 25 on Linux, in
// the engine the shell becomes.
INSTANTIATE_TEST_SUITE_P(
    Measured, EngineOutcomeTest,
    ::testing::Values(
        EngineCase{"HeldStillWhileConverting", "clip.mp4", "MP4-PSP", "", kNoLine, "-re",
                   Meddle::Hold, status::kDone, "", Output::Playable},
        EngineCase{"KilledMidway", "clip.mp4", "MP4-PSP", "", kNoLine, "-re", Meddle::Kill,
                   status::kError, "the engine was ended by signal 9", Output::Cut},
        EngineCase{"StoppedByFileSizeLimit", "clip.mp4", "MP4-PSP", "", "ulimit -f 40", "",
                   Meddle::None, status::kError, "the engine was ended by signal 25", Output::Cut},
        EngineCase{"RawStreamWithoutDuration", "raw.h264", "MP4-PSP", "", kNoLine, "", Meddle::None,
                   status::kDone, "", Output::Playable},
        EngineCase{"ReadThroughFifo", "fifo", "MP4-PSP", "", kNoLine, "", Meddle::None,
                   status::kDone, "", Output::Playable},
        EngineCase{"ClipShorterThanASecond", "short.mp4", "MP4-PSP", "", kNoLine, "", Meddle::None,
                   status::kDone, "", Output::Playable},
        EngineCase{"NameHoldsDuration", "Duration: 99999.mp4", "MP4-PSP", "", kNoLine, "",
                   Meddle::None, status::kDone, "", Output::Playable},
        EngineCase{"EncoderMissing", "clip.mp4", "Mobile Phone-3GP", "Nokia 6600", kNoLine, "",
                   Meddle::None, status::kError, "the engine has no encoder \"amr_nb\"",
                   Output::Absent},
        EngineCase{"SizeH263Refuses", "clip.mp4", "Mobile Phone-3GP", "Nokia N71", kNoLine, "",
                   Meddle::None, status::kError, "H.263 takes only the picture sizes",
                   Output::Absent},
        EngineCase{"AacAt11000Hz", "clip.mp4", "Mobile Phone-3GP", "", kNoLine, "", Meddle::None,
                   status::kError, "Specified sample rate 11000 is not supported", Output::Absent},
        EngineCase{"FileThereBefore", "clip.mp4", "Mobile Phone-3GP", "", kNoLine, "", Meddle::None,
                   status::kError, "the engine ended with exit status 1", Output::Kept}),
    [](const auto& info) { return std::string(info.param.name); });

// Every task of a run learns its own length: the second one's bar shows a percentage too, not
// the time converted, and passes through the middle on its way.
TEST_F(EngineOutcomeTest, SecondTaskOfARunShowsItsOwnPercentage) {
    // Same input as the first task but its own output, so both must convert and report on their
    // own.
    const EngineCase c{"SecondTask", "clip.mp4",   "MP4-PSP",     "", kNoLine,
                       "-re",        Meddle::None, status::kDone, "", Output::Playable};
    WriteStandIn(c);
    tasks.Add(MakeTask(c));
    Task second = MakeTask(c);
    second.outputPath = dir / "second.mp4";
    // Run again because the output path changed after MakeTask built the command line.
    BuildCommandLine(second, dir.Path().string());
    tasks.Add(second);
    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(host.WaitFor("ended", 120s));
    scheduler.Wait();
    EXPECT_EQ(tasks.GetStatus(0), status::kDone) << tasks.GetReason(0);
    EXPECT_EQ(tasks.GetStatus(1), status::kDone) << tasks.GetReason(1);

    const auto events = host.Events();
    // Only events from the second task's start on are looked at.
    const auto start = std::find(events.begin(), events.end(), "row 1 Encoding");
    ASSERT_NE(start, events.end());
    std::vector<int> between;
    for (auto event = start; event != events.end(); ++event) {
        if (event->starts_with("position ")) {
            const int position = std::stoi(event->substr(9));
            // Positions strictly between 1 and 99 show a real percentage, not just a jump from
            // start to end.
            if (position > 1 && position < 99) {
                between.push_back(position);
            }
        }
    }
    EXPECT_FALSE(between.empty()) << "the second task showed no percentage on its way";
    // "percent off" is what the host records when a task shows its time instead of a percentage.
    EXPECT_EQ(std::find(events.begin(), events.end(), "percent off"), events.end())
        << "a task of known length showed its time instead";
}

// A refused task never starts the engine: only the list of encoders is asked for.
TEST_F(EngineOutcomeTest, RefusedTaskDoesNotStartTheEngine) {
    // Its Nokia 9300 preset is refused before any conversion. Two such tasks show that neither
    // starts the engine.
    const EngineCase c{
        "EncoderMissing", "clip.mp4", "Mobile Phone-3GP", "Nokia 9300", kNoLine, "", Meddle::None,
        status::kError,   "",         Output::Absent};
    WriteStandIn(c);
    tasks.Add(MakeTask(c));
    tasks.Add(MakeTask(c));
    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(host.WaitFor("ended", 60s));
    scheduler.Wait();
    EXPECT_EQ(tasks.GetStatus(0), status::kError);
    EXPECT_EQ(tasks.GetStatus(1), status::kError);
    EXPECT_FALSE(std::filesystem::exists(runs)) << testing::ReadFile(runs);
}

} // namespace
} // namespace brelox
