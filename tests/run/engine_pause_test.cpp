// Pausing the real FFmpeg in the middle of a task: held, resumed, stopped while held.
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
#include <utility>

namespace brelox {
namespace {

using namespace std::chrono_literals;
using testing::RecordingHost;

// The state letter of /proc/<pid>/stat ('T' while stopped), or 0 when there is no such process.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
        return 0;
    }
    return line[line.rfind(')') + 2];
}

// A stop signal takes effect a moment after it was sent.
bool BecomesStopped(pid_t pid) {
    for (auto waited = 0ms; waited < 2s; waited += 10ms) {
        if (ProcessState(pid) == 'T') {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Waits until `read` gives the same value at three looks 1.1 s apart, longer together than a
// poll holds what it has read before it passes it on: what was on its way (the pipe's contents, the
// file's last write) has arrived. False when it keeps changing for a few minutes.
template <typename Read> bool Settles(const Read& read) {
    auto last = read();
    int same = 0;
    for (int look = 0; look < 200 && same < 2; ++look) {
        std::this_thread::sleep_for(1100ms);
        const auto now = read();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return same >= 2;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class EnginePauseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips_ = new testing::TempDir;
        testing::MakeClip(*clips_ / "clip.mp4", 8);
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }

    // The real FFmpeg beside the program, reading its input at the clip's own pace, and noting
    // its process id.
    void SetUp() override {
        const std::string engine = dir / "engine";
        std::ofstream script(engine);
        script << "#!/bin/sh\n"
               << "[ \"$1\" = -hide_banner ] && exec '" << testing::kEnginePath << "' \"$@\"\n"
               << "echo $$ > '" << pidFile << "'\n"
               << "exec '" << testing::kEnginePath << "' -re \"$@\"\n";
        script.close();
        chmod(engine.c_str(), 0755);

        ProfileList profiles;
        BuildProfileList(profiles);
        Task task;
        task.sourcePath = *clips_ / "clip.mp4";
        task.outputPath = dir / "out.mp4";
        task.targetFormat = "MP4-PSP";
        task.advanced = FindProfile(profiles, "MP4-PSP")->current;
        BuildCommandLine(task, dir.Path().string());
        tasks.Add(task);
    }

    // Starts the run and waits until the engine has shown progress.
    pid_t StartAndWaitForProgress() {
        host.Clear();
        EXPECT_TRUE(scheduler.Start());
        for (auto waited = 0ms; waited < 30s; waited += 20ms) {
            const auto events = host.Events();
            if (std::any_of(events.begin(), events.end(), [](const std::string& event) {
                    return event.starts_with("position ") && event != "position 0";
                })) {
                return std::stoi(testing::ReadFile(pidFile));
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "no progress";
        return 0;
    }

    bool RunEnds() {
        const bool ended = host.WaitFor("ended");
        scheduler.Wait();
        return ended;
    }

    std::uintmax_t OutputSize() const {
        std::error_code error;
        return std::filesystem::file_size(tasks.At(0).outputPath, error);
    }

    // Where an event stands among those reported, or -1.
    long IndexOf(const std::string& event) const {
        const auto events = host.Events();
        const auto found = std::find(events.begin(), events.end(), event);
        return found == events.end() ? -1 : found - events.begin();
    }

    static testing::TempDir* clips_;
    testing::TempDir dir;
    const std::string pidFile = dir / "engine.pid";
    TaskList tasks;
    std::unique_ptr<CEncoder> encoder = CreateEncoder(ENCODER_FFMPEG);
    Settings settings;
    RecordingHost host;
    CScheduler scheduler{tasks, *encoder, settings, host};
};

testing::TempDir* EnginePauseTest::clips_ = nullptr;

TEST_F(EnginePauseTest, PauseHoldsTheEngineAndResumeFinishesTheTask) {
    EXPECT_FALSE(scheduler.RequestPause(true)) << "nothing is being encoded";
    const pid_t engine = StartAndWaitForProgress();
    const CEngineLog& log = *tasks.At(0).engineLog;
    EXPECT_NE(log.Text().find("Duration: 00:00:08"), std::string::npos) << log.Text();

    ASSERT_TRUE(scheduler.RequestPause(true));
    ASSERT_TRUE(host.WaitFor("row 0 paused", 10s));
    ASSERT_TRUE(BecomesStopped(engine));
    // What the engine wrote into the pipe before it stopped is still read and logged.
    ASSERT_TRUE(Settles([&] { return std::make_pair(OutputSize(), log.Size()); }))
        << "the output or the log of a held engine kept growing";
    const auto heldSize = OutputSize();
    const auto heldLog = log.Size();
    // Longer than any wait of a poll: a silent, paused engine is neither hung nor ended.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(ProcessState(engine), 'T');
    EXPECT_EQ(OutputSize(), heldSize);
    EXPECT_EQ(log.Size(), heldLog);
    EXPECT_EQ(tasks.GetStatus(0), status::kEncoding) << "the record keeps its status";
    EXPECT_TRUE(tasks.At(0).status.IsPaused()) << "the record reports the pause for the list";
    EXPECT_FALSE(host.Has("ended"));
    EXPECT_TRUE(scheduler.IsPauseRequested());

    ASSERT_TRUE(scheduler.RequestPause(false));
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(tasks.GetStatus(0), status::kDone) << tasks.GetReason(0);
    EXPECT_TRUE(testing::FfmpegCanRead(tasks.At(0).outputPath));
    EXPECT_FALSE(tasks.At(0).status.IsPaused());
    EXPECT_LT(IndexOf("row 0 resumed"), IndexOf("row 0 Done"));
    EXPECT_GE(IndexOf("row 0 resumed"), 0);
    EXPECT_GT(log.Size(), heldLog) << "the log went on after the resume";
    EXPECT_TRUE(log.Text().ends_with("[the engine ended with exit status 0]\n")) << log.Text();
    EXPECT_FALSE(scheduler.RequestPause(true)) << "the run is over";
}

TEST_F(EnginePauseTest, StopWhilePausedEndsTheEngineAndTheNextRunKeepsItsOwnLog) {
    const pid_t engine = StartAndWaitForProgress();
    ASSERT_TRUE(scheduler.RequestPause(true));
    ASSERT_TRUE(host.WaitFor("row 0 paused", 10s));
    ASSERT_TRUE(BecomesStopped(engine));

    ASSERT_TRUE(scheduler.RequestStop());
    ASSERT_TRUE(RunEnds());
    EXPECT_TRUE(host.Has("stop done"));
    EXPECT_NE(kill(engine, 0), 0) << "the held engine must be ended and reaped";
    EXPECT_EQ(tasks.GetStatus(0), status::kEncodingStopped);
    EXPECT_FALSE(tasks.At(0).status.IsPaused());
    EXPECT_GE(IndexOf("row 0 resumed"), 0) << "the row does not stay paused";
    EXPECT_LT(IndexOf("row 0 resumed"), IndexOf("row 0 Encoding(stoped)"));
    EXPECT_FALSE(scheduler.IsPauseRequested());

    host.Clear();
    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(tasks.GetStatus(0), status::kDone) << tasks.GetReason(0);
    EXPECT_FALSE(host.Has("row 0 paused")) << "a pause does not carry over into a new run";
    EXPECT_EQ(Occurrences(tasks.At(0).engineLog->Text(), "Duration: "), 1u)
        << "only the last run's output is kept";
}

} // namespace
} // namespace brelox
