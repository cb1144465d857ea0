// The runner's behaviour that every system shares, shown with the fake engine and print_args,
// which are built for every system.
#include "encoding/argument_quoting.h"
#include "encoding/process_runner.h"
#include "encoding/wake_event.h"
#include "support/fake_engine.h"
#include "support/runner_reading.h"
#include "support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace brelox {
namespace {

using namespace std::chrono_literals;
using testing::kGenerousMs;
using testing::ReadUntilBroken;
using WaitResult = CProcessRunner::WaitResult;

constexpr std::uint32_t kStdout = CProcessRunner::RUN_STDOUT_PIPE;
constexpr std::uint32_t kStderr = CProcessRunner::RUN_STDERR_PIPE;
// Both output flags together; OutputStreams shows the two streams then arrive in the same pipe.
constexpr std::uint32_t kOutput = kStdout | kStderr;

// A command line that runs the fake engine playing the named transcript.
std::string Engine(const std::string& transcript) {
    return testing::FakeEngineLine(transcript);
}

// A runner that never launched answers -1 or false to every operation, and Close on it does no
// harm.
TEST(ProcessRunnerTest, EmptyRunnerRefusesEveryOperation) {
    CProcessRunner runner;
    char buffer[8];

    EXPECT_EQ(runner.Terminate(), -1);
    EXPECT_FALSE(runner.Suspend());
    EXPECT_FALSE(runner.Resume());
    EXPECT_EQ(runner.WaitExit(0), -1);
    EXPECT_EQ(runner.BytesAvailable(), -1);
    EXPECT_EQ(runner.ReadOutput(buffer, sizeof buffer), -1);
    EXPECT_EQ(runner.InputHandle(), -1);
    runner.Close();
    EXPECT_EQ(runner.ProcessId(), 0);
}

TEST(ProcessRunnerTest, SecondLaunchFailsWhileAChildIsHeld) {
    CProcessRunner runner;
    // Launch returns 0 on success and -1 on refusal or failure.
    ASSERT_EQ(runner.Launch(Engine("silent")), 0);
    const std::int64_t first = runner.ProcessId();

    // The refused launch must leave the first child held: its pid is unchanged and it still runs.
    EXPECT_EQ(runner.Launch(Engine("whole-run-at-once")), -1);
    EXPECT_EQ(runner.ProcessId(), first);
    // WaitExit(0) polls without waiting: 0 while the child runs, 1 once it has ended.
    EXPECT_EQ(runner.WaitExit(0), 0) << "the first child should still run";
}

TEST(ProcessRunnerTest, SilentRunningChildHasNothingWaiting) {
    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(Engine("silent")), 0);

    for (int check = 0; check < 3; ++check) {
        // A null event means only output, a broken pipe or the timeout can end the wait.
        EXPECT_EQ(runner.WaitForOutput(50, nullptr), WaitResult::TimedOut);
        EXPECT_EQ(runner.BytesAvailable(), 0) << "check " << check;
    }
    EXPECT_EQ(runner.WaitExit(100), 0);
}

TEST(ProcessRunnerTest, EndedChildIsCountedUntilDrainedThenBroken) {
    CProcessRunner runner;
    runner.flags = kOutput;
    // print_args writes each argument followed by the NUL that SplitAtNul splits on, so "abc" and
    // "de" make 4 + 3 = 7 bytes.
    ASSERT_EQ(runner.Launch(QuoteArgument(testing::kPrintArgsPath) + " abc de"), 0);
    ASSERT_EQ(runner.WaitExit(kGenerousMs), 1);
    char buffer[8];

    EXPECT_EQ(runner.BytesAvailable(), 7);
    EXPECT_EQ(runner.ReadOutput(buffer, 3), 3);
    EXPECT_EQ(runner.BytesAvailable(), 4);
    EXPECT_EQ(runner.ReadOutput(buffer, sizeof buffer), 4);
    // Once an ended child's pipe is drained, BytesAvailable reports -1 for the broken pipe, while
    // ReadOutput reports 0 for end of file.
    EXPECT_EQ(runner.BytesAvailable(), -1);
    EXPECT_EQ(runner.ReadOutput(buffer, sizeof buffer), 0) << "expected end of file";
}

struct StreamCase {
    const char* name;
    std::uint32_t flags;
    const char* expected;
};

// Lets gtest print the case by its name instead of dumping its bytes.
void PrintTo(const StreamCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class OutputStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(OutputStreams, GoIntoTheOnePipe) {
    CProcessRunner runner;
    runner.flags = GetParam().flags;
    ASSERT_EQ(runner.Launch(Engine("writes-to-stdout-and-stderr")), 0);
    // In the merged case stdout's line comes first, as the engine writes it.
    EXPECT_EQ(ReadUntilBroken(runner), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Flags, OutputStreams,
                         ::testing::Values(StreamCase{"Merged", kOutput, "to-stdout\nto-stderr\n"},
                                           StreamCase{"StdoutOnly", kStdout, "to-stdout\n"},
                                           StreamCase{"StderrOnly", kStderr, "to-stderr\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WaitCase {
    const char* name;
    const char* transcript;
    bool raiseFirst;
    int milliseconds;
    WaitResult expected;
};

void PrintTo(const WaitCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class WaitForOutput : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForOutput, ReportsWhatEndedTheWait) {
    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(Engine(GetParam().transcript)), 0);
    CWakeEvent wake;
    if (GetParam().raiseFirst) {
        wake.Raise();
    }

    EXPECT_EQ(runner.WaitForOutput(GetParam().milliseconds, &wake), GetParam().expected);
    // Whether the wait ended as Woken or for another reason, no raise may be left over for a later
    // wait.
    EXPECT_FALSE(wake.Consume()) << "the wake-up should have been consumed or never raised";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitForOutput,
    ::testing::Values(
        WaitCase{"OutputWaiting", "whole-run-at-once", false, kGenerousMs, WaitResult::Ready},
        WaitCase{"PipeBroken", "exits-with-3", false, kGenerousMs, WaitResult::Ready},
        WaitCase{"SilentChild", "silent", false, 100, WaitResult::TimedOut},
        WaitCase{"RaisedBeforeTheWait", "silent", true, kGenerousMs, WaitResult::Woken}),
    [](const auto& info) { return std::string(info.param.name); });

class WakeFromAnotherThread : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(WakeFromAnotherThread, EndsTheWait) {
    CProcessRunner runner;
    runner.flags = GetParam();
    ASSERT_EQ(runner.Launch(Engine("silent")), 0);
    CWakeEvent wake;
    // Raises the event 100 ms into the main thread's wait, well inside kGenerousMs.
    std::thread raiser([&wake] {
        std::this_thread::sleep_for(100ms);
        wake.Raise();
    });

    EXPECT_EQ(runner.WaitForOutput(kGenerousMs, &wake), WaitResult::Woken);
    raiser.join();
}

// With flags 0 there is no pipe to watch, so the wake event alone must end the wait.
INSTANTIATE_TEST_SUITE_P(Flags, WakeFromAnotherThread, ::testing::Values(kOutput, 0u),
                         [](const auto& info) {
                             return std::string(info.param != 0 ? "WithPipe" : "WithoutPipe");
                         });

TEST(WakeEventTest, StaysRaisedUntilOneWaitConsumesIt) {
    CWakeEvent wake;
    wake.Raise();
    // Raises are not counted: two raises are consumed by the first successful wait.
    wake.Raise();

    EXPECT_TRUE(wake.Wait(0));
    EXPECT_FALSE(wake.Wait(0)) << "two raises should be consumed by one wait";
    EXPECT_FALSE(wake.Wait(50));
}

} // namespace
} // namespace brelox
