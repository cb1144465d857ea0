/*
 * Tests of the scheduler running several conversions at once. Fake engines are picked by the
 * transcript named in each task's command line. Each test fills the fixture's task list, sets how
 * many conversions may run together, starts the run and judges it by the order of the events the
 * recording host collected, by each row's status text and reason, by the run summary and by which
 * fake engine processes are still alive. The fixture gives the scheduler a factory of further
 * FFmpeg encoders as well as the shared one. Tests that need two engines to overlap skip when
 * MaxConversionsAtOnce is below 2.
 */
#include "encoding/argument_quoting.h"
#include "encoding/ffmpeg_encoder.h"
#include "run/batch_progress.h"
#include "run/scheduler.h"
#include "support/fake_engine.h"
#include "support/recording_host.h"
#include "support/test_support.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace brelox {
namespace {

using testing::RecordingHost;

// "does-not-exist" is the one special name: it gives the quoted path of an engine that is missing,
// so starting the engine fails. Any other name goes to FakeEngineLine together with the optional
// argument, which the tests use for a marker file path.
std::string EngineLine(const std::string& transcript, const std::string& argument = {}) {
    return transcript == "does-not-exist" ? QuoteArgument(testing::MissingEnginePath())
                                          : testing::FakeEngineLine(transcript, argument);
}

// The source and output lie in a folder that does not exist, and the command line is taken as
// given. The output name matters because it is what the host's text events show, as in "text
// t0.mp4:Encoding:".
Task LocalTask(const std::string& outputName, const std::string& commandLine) {
    Task task;
    task.sourcePath = "/nonexistent/in.mp4";
    task.outputPath = "/nonexistent/" + outputName;
    task.targetFormat = "MP4-PSP";
    task.commandLine = commandLine;
    return task;
}

// Row texts in list order, so a whole run's outcome is checked in one comparison.
std::vector<std::string> Statuses(const TaskList& tasks) {
    std::vector<std::string> statuses;
    for (std::size_t i = 0; i < tasks.Count(); ++i) {
        statuses.push_back(StatusText(tasks.At(i).status.Get()));
    }
    return statuses;
}

// The most fake engines this process ran at the same time while it lived, counted by process.
class EngineCount {
public:
    // The sampler counts every 2 ms the fake engine processes that are children of this process
    // and keeps the largest count. An engine that starts and ends between two samples goes unseen.
    // sampler_ is declared after most_, so it starts only once most_ exists and is stopped and
    // joined before most_ is destroyed.
    EngineCount()
        : sampler_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const auto running = testing::RunningChildren(testing::kFakeEnginePath).size();
                  // Only the sampler thread writes most_, so the separate load and store cannot
                  // lose a larger value.
                  most_ = std::max(most_.load(), running);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    std::size_t Most() const { return most_; }

private:
    std::atomic<std::size_t> most_ = 0;
    std::jthread sampler_;
};

// Where `event` stands among the events; the end when it is missing.
std::ptrdiff_t IndexOf(const std::vector<std::string>& events, const std::string& event) {
    // A missing event gives events.size(), so it sorts after every event that is present.
    return std::find(events.begin(), events.end(), event) - events.begin();
}

class ParallelRunTest : public ::testing::Test {
protected:
    bool RunToEnd() { return testing::RunToEnd(scheduler, host); }

    testing::TempDir dir;
    TaskList tasks;
    std::unique_ptr<CEncoder> encoder = CreateEncoder(ENCODER_FFMPEG);
    Settings settings;
    RecordingHost host;
    // Declared last because it holds references to the members above it, so it is also destroyed
    // first.
    CScheduler scheduler{tasks, *encoder, settings, host,
                         [] { return CreateEncoder(ENCODER_FFMPEG); }};
};

TEST_F(ParallelRunTest, NeverMoreEnginesThanAllowedAndTasksStartInListOrder) {
    if (MaxConversionsAtOnce() < 2) {
        GTEST_SKIP() << "a single core allows one conversion at a time";
    }
    for (int i = 0; i < 5; ++i) {
        tasks.Add(LocalTask("t" + std::to_string(i) + ".mp4", EngineLine("stepwise")));
    }
    // Set before Start, so it holds from the first task.
    scheduler.SetConversionsAtOnce(2);
    // Made right before the run, so the sampling covers all of it.
    EngineCount engines;
    ASSERT_TRUE(RunToEnd());
    // Equal to 2: more would break the limit, and fewer would mean the two slots were never used
    // together.
    EXPECT_EQ(engines.Most(), 2u);
    EXPECT_EQ(Statuses(tasks), std::vector<std::string>(5, "Done"));
    const auto events = host.Events();
    // Each task's "row i Encoding" must come after that of the row above it. This proves the start
    // order, whatever order the tasks finish in.
    for (int i = 1; i < 5; ++i) {
        EXPECT_LT(IndexOf(events, "row " + std::to_string(i - 1) + " Encoding"),
                  IndexOf(events, "row " + std::to_string(i) + " Encoding"))
            << "task " << i << " started before the one above it";
    }
    // The bar shows the batch, each row its own percentage.
    EXPECT_TRUE(host.Has("text 0 of 5 done:"));
    EXPECT_TRUE(host.Has("text 5 of 5 done:"));
    EXPECT_TRUE(host.Has("position 100"));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const std::string& event) {
        return event.starts_with("row 3 at ");
    }));
    // While tasks run side by side, the bar's text is the batch count and never one task's own
    // line.
    EXPECT_FALSE(host.Has("text t0.mp4:Encoding:")) << "a task's own text hides the batch";
    ASSERT_EQ(host.Summaries().size(), 1u);
    EXPECT_EQ(host.Summaries()[0].converted, 5u);
    EXPECT_TRUE(host.Summaries()[0].parallel);
}

// The answer comes once, after every engine has ended; the task that had not started is not
// touched, and the next Start takes all three up again.
TEST_F(ParallelRunTest, StopEndsEveryRunningTaskAndIsAnsweredOnceAfterAll) {
    if (MaxConversionsAtOnce() < 2) {
        GTEST_SKIP() << "a single core allows one conversion at a time";
    }
    // Each slow engine writes its process id to its marker, and the hook below reads it back.
    const std::vector<std::string> markers = {dir / "m0", dir / "m1"};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        tasks.Add(
            LocalTask("s" + std::to_string(i) + ".mp4", EngineLine("slow-first-time", markers[i])));
    }
    // With two slots both taken by the slow tasks, this third task has not started when the stop
    // arrives.
    tasks.Add(LocalTask("later.mp4", EngineLine("stepwise")));
    scheduler.SetConversionsAtOnce(2);
    std::atomic<bool> enginesLeftAtAnswer = false;
    // The check runs at the moment the answer is reported. It is kept in an atomic because the
    // hook may run on a thread other than the test's.
    host.onEvent = [&](const std::string& event) {
        if (event == "stop done") {
            for (const std::string& marker : markers) {
                enginesLeftAtAnswer =
                    enginesLeftAtAnswer ||
                    !testing::ProcessHasEnded(std::stoll(testing::ReadFile(marker)));
            }
        }
    };
    ASSERT_TRUE(scheduler.Start());
    // Both engines have shown progress, so both are running when the stop is requested.
    ASSERT_TRUE(host.WaitFor("row 0 at 10"));
    ASSERT_TRUE(host.WaitFor("row 1 at 10"));
    const StopRequestId request = scheduler.RequestStop();
    ASSERT_NE(request, kNoStopRequest);
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();
    // Cleared so later events no longer touch the markers or the flag.
    host.onEvent = nullptr;
    EXPECT_EQ(host.StopAnswers(), std::vector<StopRequestId>{request});
    EXPECT_FALSE(enginesLeftAtAnswer) << "the answer came before every engine had ended";
    EXPECT_EQ(Statuses(tasks),
              (std::vector<std::string>{"Encoding(stoped)", "Encoding(stoped)", "Queued"}));
    EXPECT_TRUE(host.Summaries().empty()) << "a stopped run handled not every task";
    EXPECT_TRUE(testing::RunningChildren(testing::kFakeEnginePath).empty());

    // The stopped rows and the untouched Queued row are all converted by the next Start.
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Statuses(tasks), std::vector<std::string>(3, "Done"));
}

// No skip here: the outcome checked does not depend on two engines overlapping.
TEST_F(ParallelRunTest, FailedTasksDoNotStopTheOthers) {
    tasks.Add(LocalTask("fails.mp4", EngineLine("fails-after-progress")));
    tasks.Add(LocalTask("slow.mp4", EngineLine("stepwise")));
    tasks.Add(LocalTask("missing.mp4", EngineLine("does-not-exist")));
    tasks.Add(LocalTask("fast.mp4", EngineLine("whole-run-at-once")));
    scheduler.SetConversionsAtOnce(2);
    ASSERT_TRUE(RunToEnd());
    // The failing engine and the missing one each end only their own row, and the others still
    // finish.
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Error", "Done", "Error", "Done"}));
    EXPECT_TRUE(tasks.GetReason(0).ends_with("the engine ended with exit status 1"))
        << tasks.GetReason(0);
    EXPECT_TRUE(tasks.GetReason(2).starts_with("the engine could not be started"))
        << tasks.GetReason(2);
    ASSERT_EQ(host.Summaries().size(), 1u);
    EXPECT_EQ(host.Summaries()[0].converted, 2u);
    EXPECT_EQ(host.Summaries()[0].failed, 2u);
    // Each task kept its own engine's output.
    EXPECT_NE(tasks.At(0).engineLog->Text().find("Conversion failed!"), std::string::npos);
    EXPECT_EQ(tasks.At(1).engineLog->Text().find("Conversion failed!"), std::string::npos);
}

// Raised, the count lets the next task start at once beside the running one; lowered, no task
// starts until the running ones are down to the new count.
TEST_F(ParallelRunTest, ChangedCountAppliesFromTheNextTaskThatStarts) {
    if (MaxConversionsAtOnce() < 2) {
        GTEST_SKIP() << "a single core allows one conversion at a time";
    }
    for (int i = 0; i < 4; ++i) {
        tasks.Add(LocalTask("t" + std::to_string(i) + ".mp4", EngineLine("stepwise")));
    }
    // When row 0 starts, the count rises to 2 so row 1 can start beside it. When row 1 starts, it
    // drops to 1, so row 2 must wait until both running tasks are done.
    host.onEvent = [&](const std::string& event) {
        if (event == "row 0 Encoding") {
            scheduler.SetConversionsAtOnce(2);
        } else if (event == "row 1 Encoding") {
            scheduler.SetConversionsAtOnce(1);
        }
    };
    ASSERT_TRUE(RunToEnd());
    host.onEvent = nullptr;
    EXPECT_EQ(Statuses(tasks), std::vector<std::string>(4, "Done"));
    const auto events = host.Events();
    EXPECT_LT(IndexOf(events, "row 1 Encoding"), IndexOf(events, "row 0 Done"));
    EXPECT_GT(IndexOf(events, "row 2 Encoding"), IndexOf(events, "row 0 Done"));
    EXPECT_GT(IndexOf(events, "row 2 Encoding"), IndexOf(events, "row 1 Done"));
    EXPECT_GT(IndexOf(events, "row 3 Encoding"), IndexOf(events, "row 2 Done"));
}

// The kernel ends an engine when the thread that started it ends: the end of another task's
// thread must leave it running.
TEST_F(ParallelRunTest, EngineOutlivesTheEndOfAnotherTasksThread) {
    if (MaxConversionsAtOnce() < 2) {
        GTEST_SKIP() << "a single core allows one conversion at a time";
    }
    const std::string marker = dir / "marker";
    tasks.Add(LocalTask("long.mp4", EngineLine("slow-first-time", marker)));
    tasks.Add(LocalTask("short.mp4", EngineLine("whole-run-at-once")));
    scheduler.SetConversionsAtOnce(2);
    ASSERT_TRUE(scheduler.Start());
    // The batch counts a task as done once its thread has been joined.
    ASSERT_TRUE(host.WaitFor("text 1 of 2 done:"));
    ASSERT_TRUE(host.WaitFor("row 0 at 10"));
    // The marker holds the long engine's process id. By now the short task's thread has ended, and
    // only this engine may still be running.
    const std::int64_t longEngine = std::stoll(testing::ReadFile(marker));
    EXPECT_EQ(testing::RunningChildren(testing::kFakeEnginePath),
              std::vector<std::int64_t>{longEngine});
    EXPECT_EQ(tasks.GetStatus(0), status::kEncoding);
    scheduler.RequestStop();
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();
    // The long engine survived the other thread's end and is ended only by the stop.
    EXPECT_TRUE(testing::ProcessHasEnded(longEngine));
}

TEST_F(ParallelRunTest, PauseActsOnTheTaskItNames) {
    if (MaxConversionsAtOnce() < 2) {
        GTEST_SKIP() << "a single core allows one conversion at a time";
    }
    tasks.Add(LocalTask("a.mp4", EngineLine("slow-first-time", dir / "a")));
    tasks.Add(LocalTask("b.mp4", EngineLine("slow-first-time", dir / "b")));
    scheduler.SetConversionsAtOnce(2);
    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(host.WaitFor("row 0 at 10"));
    ASSERT_TRUE(host.WaitFor("row 1 at 10"));
    // Names row 1 alone. The checks below show that row 0 keeps running unpaused.
    ASSERT_TRUE(scheduler.RequestPause(1, true));
    ASSERT_TRUE(host.WaitFor("row 1 paused"));
    EXPECT_TRUE(scheduler.IsPauseRequested(1));
    EXPECT_FALSE(scheduler.IsPauseRequested(0));
    EXPECT_FALSE(host.Has("row 0 paused"));
    EXPECT_TRUE(tasks.At(1).status.IsPaused());
    // A stop while row 1 is held resumes it first, hence the "row 1 resumed" event. Both rows then
    // end stopped.
    scheduler.RequestStop();
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();
    EXPECT_TRUE(host.Has("row 1 resumed"));
    EXPECT_EQ(Statuses(tasks), std::vector<std::string>(2, "Encoding(stoped)"));
}

TEST(BatchProgressText, SaysHowManyOfHowManyAndTheTimeLeft) {
    struct Case {
        std::size_t finished, total;
        double share, elapsed;
        const char* text;
    };
    // The remaining time seems to be elapsed / share × (1 − share). For example, 30 s at 0.25
    // gives 120 s in all, so 90 s are left, shown as 01:30. At 0.5 after 3600 s, 3600 s are left,
    // shown as 1:00:00 with hours. At share 0.05 there is no guess yet, and when all 8 are done no
    // time is shown.
    const Case cases[] = {
        {0, 8, 0.0, 0.0, "0 of 8 done:"},
        {0, 8, 0.05, 0.5, "0 of 8 done:"}, // too soon for a guess
        {2, 8, 0.25, 30.0, "2 of 8 done, 01:30 left:"},
        {4, 8, 0.5, 3600.0, "4 of 8 done, 1:00:00 left:"},
        {8, 8, 1.0, 90.0, "8 of 8 done:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BatchProgressText(c.finished, c.total, c.share, c.elapsed), c.text);
    }
}

} // namespace
} // namespace brelox
