/*
 * Exercises the FFmpeg encoder that CreateEncoder returns: its identity, how OnOutput turns the
 * engine's Duration and time= lines into a truncated percentage, and whole runs against a fake
 * engine that replays a named transcript. RunToEnd keeps the call order a run needs: Prepare,
 * Start, Poll until a negative result, then RunSucceeded and RunFailureReason, and Finish last.
 * Other tests check three more behaviours: a silent engine keeps its last percentage, and
 * Interrupt wakes a waiting poll even when it is raised between polls. SetRunning and PauseFor
 * stop and resume the child, which is watched through /proc on POSIX.
 */
#include "encoding/argument_quoting.h"
#include "encoding/ffmpeg_encoder.h"
#include "support/fake_engine.h"
#include "support/frozen_clock.h"
#include "support/test_support.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace brelox {
namespace {

// "does-not-exist" becomes the quoted path of an engine that is absent, so Start fails. Any other
// name becomes a command line for the fake engine replaying that transcript.
std::string Fixture(const std::string& transcript) {
    return transcript == "does-not-exist" ? QuoteArgument(testing::MissingEnginePath())
                                          : testing::FakeEngineLine(transcript);
}

struct RunResult {
    std::vector<int> polls; // every poll's result, the final negative one included
    bool succeeded = false;
    std::string reason;
    // True once any poll reported a percentage above zero; polls of zero and the final negative
    // value never count.
    bool converted() const {
        for (int p : polls) {
            if (p > 0) {
                return true;
            }
        }
        return false;
    }
};

RunResult RunToEnd(CEncoder& encoder, const std::string& commandLine) {
    RunResult result;
    encoder.Prepare(false);
    encoder.Start(commandLine);
    // p starts at 0 so the loop is entered. The first negative poll is still recorded before the
    // loop stops, and the cap of 1000 polls keeps a run that never ends from hanging the test.
    for (int p = 0; p >= 0 && result.polls.size() < 1000;) {
        p = encoder.Poll();
        result.polls.push_back(p);
    }
    // The outcome is read before Finish, because Finish resets the run's state, as
    // FinishResetsTheRunAndSecondRunLearnsItsOwnDuration shows.
    result.succeeded = encoder.RunSucceeded();
    result.reason = encoder.RunFailureReason();
    encoder.Finish();
    return result;
}

TEST(Encoder, CreateEncoderMakesOnlyFfmpeg) {
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    ASSERT_NE(encoder, nullptr);
    EXPECT_STREQ(encoder->GetName(), "FFMPEG");
    EXPECT_STREQ(encoder->GetVersion(), "1.0");
    // A dynamic_cast on a reference throws if the object is no CVideoEncoder, which fails the test
    // rather than reading a wrong field.
    EXPECT_EQ(dynamic_cast<CVideoEncoder&>(*encoder).captureFlags, 6);
    EXPECT_EQ(encoder->GetArgCount(), 0);
    EXPECT_EQ(encoder->GetArg(1), nullptr);
    // Only ENCODER_FFMPEG yields an encoder; the ids 0 and 2 both give nullptr.
    EXPECT_EQ(CreateEncoder(0), nullptr);
    EXPECT_EQ(CreateEncoder(2), nullptr);
}

TEST(Encoder, OnOutputTurnsTimeIntoTruncatedPercentage) {
    // The expectations fit whole seconds. A Duration of 100.52 s with time=50 gives 50 and not
    // 49.7, and time=00:01:40.90 gives 100. A time past the duration, or N/A in either field,
    // gives 0 rather than a capped or stale value.
    const std::vector<std::pair<std::string, int>> cases = {
        {"  Duration: 00:01:40.52, start: 0.000000\ntime=50.00 bitrate=1\r", 50},
        {"  Duration: 00:01:40.00\ntime=99.99\r", 99},
        {"  Duration: 00:01:40.00\ntime=00:00:29.00\r", 29},
        {"  Duration: 00:01:40.00\ntime=00:01:40.90\r", 100},
        {"  Duration: 00:01:40.00\ntime=00:01:41.00\r", 0},
        {"  Duration: N/A\ntime=00:00:10.00\r", 0},
        {"  Duration: 00:01:40.00\ntime=N/A\r", 0},
    };
    for (const auto& [output, expected] : cases) {
        // A fresh encoder for each case, so no case inherits an earlier case's duration.
        Cffmpeg encoder;
        encoder.OnOutput(output.data(), output.size());
        EXPECT_EQ(static_cast<int>(encoder.percent), expected) << output;
    }
}

TEST(Encoder, ChunkWithoutLineEndChangesNothing) {
    Cffmpeg encoder;
    const std::string first = "  Duration: 00:00:10.00\ntime=00:00:04.00\r";
    encoder.OnOutput(first.data(), first.size());
    // This chunk has no \r or \n, so it is held back rather than parsed: time stays 4 s,
    // frameCount stays 0, and percent stays 40 (4 of 10 s).
    const std::string partial = "frame=9 time=00:00:08.00";
    encoder.OnOutput(partial.data(), partial.size());
    EXPECT_EQ(encoder.timeSeconds, 4u);
    EXPECT_EQ(encoder.frameCount, 0);
    EXPECT_EQ(static_cast<int>(encoder.percent), 40);
}

TEST(Encoder, RunThatEndsAtOnceStillCountsItsProgress) {
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    const RunResult run = RunToEnd(*encoder, Fixture("whole-run-at-once"));
    ASSERT_GE(run.polls.size(), 2u);
    // The poll before the final negative one must show 100, so progress that arrives in the same
    // read as the exit is still reported.
    EXPECT_EQ(run.polls[run.polls.size() - 2], 100);
    EXPECT_LT(run.polls.back(), 0);
}

TEST(Encoder, DurationSplitBetweenReadsIsStillRead) {
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    const RunResult run = RunToEnd(*encoder, Fixture("duration-split-across-reads"));
    EXPECT_TRUE(run.converted());
    EXPECT_GE(run.polls.size(), 3u) << "the banner should take a read of its own";
}

TEST(Encoder, StepwiseProgressRisesAndEnds) {
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    const RunResult run = RunToEnd(*encoder, Fixture("stepwise"));
    EXPECT_TRUE(run.converted());
    EXPECT_LT(run.polls.back(), 0);
}

// Only the engine's exit tells the outcome, whatever percentage it showed.
TEST(Encoder, ExitStatusDecidesTheOutcomeAndTheReasonIsKept) {
    // Each case gives a transcript, whether any poll went above 0, whether the run succeeded and
    // the exact failure reason. A failing engine's reason holds its last error lines followed by
    // the exit status; a missing engine's reason names its path.
    const struct {
        const char* engine;
        bool converted;
        bool succeeded;
        std::string reason;
    } cases[] = {
        {"whole-run-at-once", true, true, ""},
        {"no-duration", false, true, ""},
        {"fails-after-progress", true, false,
         "Error while filtering: Cannot allocate memory\nConversion failed!\n"
         "the engine ended with exit status 1"},
        {"does-not-exist", false, false,
         "the engine could not be started: " + testing::MissingEnginePath()},
    };
    for (const auto& c : cases) {
        const auto encoder = CreateEncoder(ENCODER_FFMPEG);
        const RunResult run = RunToEnd(*encoder, Fixture(c.engine));
        EXPECT_EQ(run.converted(), c.converted) << c.engine;
        EXPECT_EQ(run.succeeded, c.succeeded) << c.engine;
        EXPECT_EQ(run.reason, c.reason) << c.engine;
        EXPECT_LT(run.polls.back(), 0) << c.engine;
    }
}

TEST(Encoder, MissingToolFailsToStartAndFirstPollEnds) {
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    encoder->Prepare(false);
    // When the engine cannot be started, Start returns -1 and the very first Poll ends the run
    // with -1.
    EXPECT_EQ(encoder->Start(Fixture("does-not-exist")), -1);
    EXPECT_EQ(encoder->Poll(), -1);
    encoder->Finish();
}

// A quiet engine may be working hard: only its exit ends the run.
TEST(Encoder, SilenceEndsNothing) {
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    encoder->Prepare(false);
    ASSERT_EQ(encoder->Start(Fixture("progress-then-silence")), 0);
    int p = 0;
    // Polls up to 10 times until the first nonzero value. The transcript prints 50% and then stays
    // silent without exiting.
    for (int i = 0; i < 10 && p == 0; ++i) {
        p = encoder->Poll();
    }
    EXPECT_EQ(p, 50);
    EXPECT_EQ(encoder->Poll(), 50) << "a silent poll comes back with the position it had";
    EXPECT_EQ(encoder->Poll(), 50);
    encoder->Finish();
}

TEST(Encoder, FinishResetsTheRunAndSecondRunLearnsItsOwnDuration) {
    Cffmpeg encoder;
    const std::string first = "  Duration: 00:01:40.00\ntime=00:00:50.00 frame=5 size=7\r";
    encoder.OnOutput(first.data(), first.size());
    encoder.Finish();
    EXPECT_EQ(encoder.durationSeconds, 0u);
    EXPECT_EQ(encoder.timeSeconds, 0u);
    EXPECT_EQ(encoder.frameCount, 0);
    EXPECT_EQ(encoder.sizeKB, 0);
    EXPECT_EQ(encoder.percent, 0.0f);
    const std::string second = "  Duration: 00:00:10.00\ntime=00:00:05.00\r";
    encoder.OnOutput(second.data(), second.size());
    EXPECT_EQ(encoder.durationSeconds, 10u);
    EXPECT_EQ(static_cast<int>(encoder.percent), 50);
}

// With a clock that stands still the poll never reaches its own limit: only the wake-up ends it.
TEST(Encoder, InterruptWakesAPollWaitingOnSilence) {
    testing::FrozenClock clock;
    // The clock passed to CreateEncoder is frozen, so the poll's own time limit never runs out and
    // only Interrupt can make Poll return.
    const auto encoder = CreateEncoder(ENCODER_FFMPEG, &clock);
    encoder->Prepare(false);
    ASSERT_EQ(encoder->Start(Fixture("silent")), 0);
    std::atomic<bool> polling{false};
    // Polling is set just before Poll is called, so Interrupt may land before or during the poll.
    // The second half of the test shows that a wake-up raised early is kept, so either order ends
    // the poll.
    std::thread stopper([&] {
        while (!polling) {
            std::this_thread::yield();
        }
        encoder->Interrupt();
    });
    polling = true;
    EXPECT_EQ(encoder->Poll(), 0);
    stopper.join();
    EXPECT_FALSE(clock.Escaped()) << "the poll sat out the silence";

    clock.Rearm();
    encoder->Interrupt(); // raised between polls: the next poll returns at once as well
    EXPECT_EQ(encoder->Poll(), 0);
    EXPECT_FALSE(clock.Escaped()) << "a wake-up raised between polls was lost";
    encoder->Finish();
}

#ifndef _WIN32
// The state letter of /proc/<pid>/stat: 'T' while the process is stopped.
char ProcessState(const std::string& pid) {
    const std::string stat = testing::ReadFile("/proc/" + pid + "/stat");
    const auto close = stat.rfind(')');
    // The state letter sits two characters after the last ')'. rfind is used because the command
    // name inside the parentheses may itself contain ')'. A short or empty read, for example of a
    // process that is gone, yields 0.
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// A signal takes effect a moment after it is sent.
bool StateBecomes(const std::string& pid, bool stopped) {
    // Rechecks every 10 ms for up to 30 s, returning false only if the wanted state is never seen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if ((ProcessState(pid) == 'T') == stopped) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
#endif

TEST(Encoder, SetRunningAndPauseForHoldAndFreeTheChild) {
    const auto owned = CreateEncoder(ENCODER_FFMPEG);
    CEncoder& encoder = *owned;
    // Before Start there is no child: SetRunning returns false both ways, and PauseFor returns at
    // once.
    EXPECT_FALSE(encoder.SetRunning(false)) << "no child yet";
    EXPECT_FALSE(encoder.SetRunning(true));
    encoder.PauseFor(10); // without a child: nothing to pause, returns at once
    testing::TempDir dir;
    const std::string marker = dir / "marker";
    encoder.Prepare(false);
    ASSERT_EQ(encoder.Start(testing::FakeEngineLine("slow-first-time", marker)), 0);
    // The process id is noted before the first progress line.
    for (int polls = 0; polls < 100 && encoder.Poll() == 0; ++polls) {
    }
#ifndef _WIN32
    // The fake engine writes its process id to the marker before its first progress line. stoll
    // followed by to_string drops any surrounding whitespace before the id goes into a /proc path.
    const std::string pid = std::to_string(std::stoll(testing::ReadFile(marker)));
    ASSERT_TRUE(StateBecomes(pid, false));
    // SetRunning(false) must return true and leave the child stopped ('T'); SetRunning(true) must
    // set it running again.
    EXPECT_TRUE(encoder.SetRunning(false));
    EXPECT_TRUE(StateBecomes(pid, true)) << "suspended";
    EXPECT_TRUE(encoder.SetRunning(true));
    EXPECT_TRUE(StateBecomes(pid, false)) << "resumed";

    // Held until the wake-up, then free again.
    std::thread waker([&] {
        // The waker interrupts only after the child is seen stopped. The long PauseFor therefore
        // ends through the wake-up, and the child must be running again afterwards.
        if (StateBecomes(pid, true)) {
            encoder.Interrupt();
        }
    });
    encoder.PauseFor(600'000);
    waker.join();
    EXPECT_TRUE(StateBecomes(pid, false)) << "running after the pause";
#else
    // Without /proc, only the return values and a short PauseFor are checked.
    EXPECT_TRUE(encoder.SetRunning(false));
    EXPECT_TRUE(encoder.SetRunning(true));
    encoder.PauseFor(20);
#endif
    encoder.Finish();
}

} // namespace
} // namespace brelox
