/*
 * Checks the POSIX runner against what the system reports about the child, using /proc, waitpid,
 * waitid and prctl. The tests cover a failed launch leaving no descriptor or zombie, arguments
 * split without a shell, and standard input being the null device unless piped. They also check
 * that Suspend, Resume, Terminate and Close act on the child and reap it, that the exit state
 * tells a code from a signal, and that a child dies with the process that launched it. Helpers
 * read the child's state letter from /proc and poll it every 10 ms until a predicate accepts it or
 * kGenerousMs has passed.
 */
#include "encoding/argument_quoting.h"
#include "encoding/process_runner.h"
#include "encoding/wake_event.h"
#include "support/fake_engine.h"
#include "support/runner_reading.h"
#include "support/test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brelox {
namespace {

using namespace std::chrono_literals;
using testing::kGenerousMs;
using testing::ReadUntilBroken;
using testing::SplitAtNul;
using WaitResult = CProcessRunner::WaitResult;

constexpr std::uint32_t kStdout = CProcessRunner::RUN_STDOUT_PIPE;
constexpr std::uint32_t kStderr = CProcessRunner::RUN_STDERR_PIPE;
constexpr std::uint32_t kStdin = CProcessRunner::RUN_STDIN_PIPE;
constexpr std::uint32_t kOutput = kStdout | kStderr;
// The state reported when /proc holds no readable stat for the pid.
constexpr char kGone = '\0';

// The state letter of /proc/<pid>/stat ('S', 'T', 'Z', ...), or kGone.
char ProcessState(pid_t pid) {
    const std::string stat = testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' is used because the command name inside the parentheses may itself hold ')' or
    // spaces. For "123 (sleep) S ...", the ')' is at index 10 and the state letter is at 10 + 2 =
    // 12.
    const std::size_t nameEnd = stat.rfind(')');
    // An empty read, as for a pid already reaped, finds no ')' and gives kGone.
    return nameEnd == std::string::npos || nameEnd + 2 >= stat.size() ? kGone : stat[nameEnd + 2];
}

// Polls the state until `wanted` accepts it; returns the last state seen.
char AwaitState(pid_t pid, const std::function<bool(char)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    char state = ProcessState(pid);
    // The state is tested before the first sleep, so an already matching state returns at once.
    while (!wanted(state) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        state = ProcessState(pid);
    }
    return state;
}

bool IsGoneOrZombie(char state) {
    // An ended child that is not yet reaped still has a stat entry, with state 'Z'.
    return state == kGone || state == 'Z';
}

bool NoLongerOurChild(pid_t pid) {
    // ECHILD means the pid is no child of ours left to wait for, so it has been reaped.
    return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Looks for an ended child of this process that nobody reaped, without reaping it.
bool ZombieChildExists() {
    siginfo_t info{};
    // WNOWAIT leaves any zombie in place for its owner to reap; si_pid stays 0 from the
    // value-initialisation when no child has ended.
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

std::size_t OpenDescriptorCount() {
    // The iterator's own open descriptor is counted too, but it is counted the same way before and
    // after.
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

class LaunchFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(LaunchFailure, LeavesTheRunnerEmptyAndReusable) {
    CProcessRunner runner;
    runner.flags = kOutput | kStdin;
    const std::size_t descriptorsBefore = OpenDescriptorCount();

    EXPECT_EQ(runner.Launch(GetParam()), -1);
    EXPECT_EQ(runner.BytesAvailable(), -1);
    EXPECT_EQ(runner.ProcessId(), 0);
    EXPECT_EQ(runner.InputHandle(), -1);
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore) << "descriptors left open";
    EXPECT_FALSE(ZombieChildExists()) << "a child that failed to start was not reaped";
    // "true" runs from PATH, which shows the runner can launch again after the failure.
    EXPECT_EQ(runner.Launch("true"), 0) << "the failed launch left the runner unusable";
}

// Empty, blank, an empty program name, a missing path, a name not on PATH, a directory, and a
// source file that is not executable.
INSTANTIATE_TEST_SUITE_P(CommandLines, LaunchFailure,
                         ::testing::Values("", "   ", "\"\" argument",
                                           "/nonexistent/brelox-program",
                                           "brelox-program-on-no-path", "/tmp",
                                           std::string(testing::kFixturesDir) + "/print_args.cpp"));

TEST(ProcessRunnerTest, FileWithoutInterpreterLineIsNotHandedToAShell) {
    testing::TempDir dir;
    const std::string marker = dir / "ran";
    const std::string program = dir / "no-interpreter-line";
    // The script has no "#!" line, so only a shell fallback would run it and create the marker.
    testing::WriteFile(program, "touch " + marker + "\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);

    CProcessRunner runner;
    EXPECT_EQ(runner.Launch(QuoteArgument(program)), -1);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProcessRunnerTest, ArgumentsArriveExactlyWithoutAShell) {
    CProcessRunner runner;
    runner.flags = kOutput | CProcessRunner::RUN_SHOW_WINDOW;
    const std::string arguments = R"("two words" say\"hi\" back\slash "tail\\" "" $HOME * a;b|c)";
    ASSERT_EQ(runner.Launch(QuoteArgument(testing::kPrintArgsPath) + " " + arguments), 0);

    const std::vector<std::string> expected = {"two words", "say\"hi\"", "back\\slash", "tail\\",
                                               "",          "$HOME",     "*",           "a;b|c"};
    EXPECT_EQ(SplitAtNul(ReadUntilBroken(runner)), expected);
}

struct InputCase {
    const char* name;
    std::uint32_t flags;
    const char* expectedPrefix;
};

void PrintTo(const InputCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Gives this process a pipe as its own standard input, so that a child inheriting it would show.
class OwnInputReplacedByPipe {
public:
    // Keeps a copy of the real standard input so the destructor can put it back.
    OwnInputReplacedByPipe() : saved_(dup(STDIN_FILENO)) {
        int ends[2];
        if (pipe(ends) == 0) {
            // Only descriptor 0 keeps the read end after both originals are closed; readlink on it
            // in a child that inherited it would show "pipe:[...]".
            dup2(ends[0], STDIN_FILENO);
            close(ends[0]);
            close(ends[1]);
        }
    }
    ~OwnInputReplacedByPipe() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

class StandardInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(StandardInput, IsNullDeviceUnlessPiped) {
    const OwnInputReplacedByPipe ownInput;
    CProcessRunner runner;
    runner.flags = GetParam().flags;
    // The child prints where its own descriptor 0 leads.
    ASSERT_EQ(runner.Launch("readlink /proc/self/fd/0"), 0);
    const std::string input = ReadUntilBroken(runner);
    EXPECT_TRUE(input.starts_with(GetParam().expectedPrefix))
        << "expected input starting with " << GetParam().expectedPrefix << ", got " << input;
}

INSTANTIATE_TEST_SUITE_P(Flags, StandardInput,
                         ::testing::Values(InputCase{"NotPiped", kOutput, "/dev/null\n"},
                                           InputCase{"Piped", kOutput | kStdin, "pipe:"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessRunnerTest, ChildReadingUnpipedInputSeesEndOfFileAtOnce) {
    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch("cat"), 0);
    // cat ends only when its input reaches end of file, so an ended child shows it did not inherit
    // the test's input.
    EXPECT_EQ(runner.WaitExit(kGenerousMs), 1) << "cat should end at once on empty input";
    EXPECT_EQ(ReadUntilBroken(runner), "");
}

TEST(ProcessRunnerTest, InputPipeCarriesTextToTheChild) {
    CProcessRunner runner;
    runner.flags = kOutput | kStdin;
    ASSERT_EQ(runner.Launch("cat"), 0);
    const std::string text = "hello\n";
    // The input handle is a plain descriptor here, so write() goes straight to the child.
    ASSERT_EQ(write(runner.InputHandle(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));

    std::string echoed(text.size(), '\0');
    std::size_t got = 0;
    // cat may echo in pieces, so reading goes on until all six bytes arrive, the wait fails, or a
    // read returns nothing.
    while (got < text.size() && runner.WaitForOutput(kGenerousMs, nullptr) == WaitResult::Ready) {
        const long n = runner.ReadOutput(echoed.data() + got, echoed.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(echoed, text);
}

TEST(ProcessRunnerTest, SuspendStopsAndResumeContinuesTheChild) {
    CProcessRunner runner;
    ASSERT_EQ(runner.Launch("sleep 30"), 0);
    const pid_t pid = runner.ProcessId();

    ASSERT_TRUE(runner.Suspend());
    // 'T' is the stopped state in /proc.
    EXPECT_EQ(AwaitState(pid, [](char s) { return s == 'T'; }), 'T');
    ASSERT_TRUE(runner.Resume());
    // Waits for any state other than 'T'; kGone would mean Resume lost the child rather than
    // continuing it.
    const char resumed = AwaitState(pid, [](char s) { return s != 'T'; });
    EXPECT_NE(resumed, 'T');
    EXPECT_NE(resumed, kGone);
}

TEST(ProcessRunnerTest, TerminateEndsTheChildAndNeverSignalsItAgain) {
    CProcessRunner runner;
    ASSERT_EQ(runner.Launch("sleep 30"), 0);

    EXPECT_EQ(runner.Terminate(), 0);
    EXPECT_EQ(runner.WaitExit(kGenerousMs), 1);
    // After the child is reaped its pid may be reused, so the runner must refuse every signal from
    // then on.
    EXPECT_EQ(runner.Terminate(), -1) << "a reaped pid may belong to another process";
    EXPECT_FALSE(runner.Suspend());
    EXPECT_FALSE(runner.Resume());
}

// How the child ended is kept once it has been reaped: the encoder's outcome rests on it.
TEST(ProcessRunnerTest, ExitStateTellsCodeOrSignal) {
    const struct {
        const char* line;
        bool terminate;
        bool signalled;
        int code;
    } cases[] = {
        {"/bin/sh -c \"exit 0\"", false, false, 0},
        {"/bin/sh -c \"exit 3\"", false, false, 3},
        {"/bin/sh -c \"kill -XFSZ $$\"", false, true, SIGXFSZ},
        {"sleep 30", true, true, SIGKILL},
    };
    for (const auto& c : cases) {
        CProcessRunner runner;
        ASSERT_EQ(runner.Launch(c.line), 0) << c.line;
        // Nothing is known before the child has been reaped.
        EXPECT_FALSE(runner.Exit().known) << "not before it has ended: " << c.line;
        if (c.terminate) {
            runner.Terminate();
        }
        ASSERT_EQ(runner.WaitExit(kGenerousMs), 1) << c.line;
        const auto exit = runner.Exit();
        EXPECT_TRUE(exit.known) << c.line;
        EXPECT_EQ(exit.signalled, c.signalled) << c.line;
        EXPECT_EQ(exit.code, c.code) << c.line;
    }
}

struct CloseCase {
    const char* name;
    const char* commandLine;
    bool waitUntilEnded;
};

void PrintTo(const CloseCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class CloseChild : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseChild, LeavesNoProcessAndNoZombie) {
    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(GetParam().commandLine), 0);
    const pid_t pid = runner.ProcessId();
    if (GetParam().waitUntilEnded) {
        // Waiting for 'Z' makes Close meet a child that has ended but is not yet reaped, which it
        // must still reap.
        ASSERT_EQ(AwaitState(pid, IsGoneOrZombie), 'Z');
    }

    runner.Close();
    EXPECT_TRUE(NoLongerOurChild(pid)) << "child " << pid << " was not reaped";
    EXPECT_EQ(runner.ProcessId(), 0);
    EXPECT_EQ(runner.BytesAvailable(), -1);
}

INSTANTIATE_TEST_SUITE_P(States, CloseChild,
                         ::testing::Values(CloseCase{"Running", "sleep 30", false},
                                           CloseCase{"Exited", "true", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Makes orphaned descendants children of this process, so that the test can reap and inspect them.
class OrphanAdopter {
public:
    // Orphaned descendants are reparented to this process instead of init, so waitpid can see the
    // grandchild.
    OrphanAdopter() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~OrphanAdopter() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// Runs in a forked process: starts a long child, reports its pid and ends without closing it.
[[noreturn]] void LaunchLongChildAndVanish(int pidPipe) {
    CProcessRunner runner;
    const pid_t child = runner.Launch("sleep 30") == 0 ? runner.ProcessId() : 0;
    // The pid travels over the pipe as raw bytes, and 0 tells the test that the launch failed.
    const bool written = write(pidPipe, &child, sizeof child) == sizeof child;
    // _exit skips destructors, so the runner never closes its child, as if the launcher had
    // crashed.
    _exit(written ? 0 : 1);
}

// The wait status of a child once it has ended; nothing (and the child is killed) when it still
// runs after a generous time.
std::optional<int> AwaitChildStatus(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    int status = 0;
    // waitpid returns 0 while the child runs; its pid or -1 ends the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Kills and reaps the child so a failed test leaves no sleep behind.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

TEST(ProcessRunnerTest, ChildDiesWithTheProcessThatLaunchedIt) {
    const OrphanAdopter adopter;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t launcher = fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        close(ends[0]);
        // This call never returns, so the forked copy never runs the test body below.
        LaunchLongChildAndVanish(ends[1]);
    }
    close(ends[1]);
    pid_t child = 0;
    const bool gotPid = read(ends[0], &child, sizeof child) == sizeof child;
    close(ends[0]);
    // Reaping the launcher makes sure it has ended before the grandchild is watched.
    waitpid(launcher, nullptr, 0);
    ASSERT_TRUE(gotPid && child > 0) << "the launcher could not start its child";

    const std::optional<int> status = AwaitChildStatus(child);
    ASSERT_TRUE(status.has_value())
        << "child " << child << " outlived the process that launched it";
    // The child must be ended by SIGKILL, not by finishing its 30 s sleep or by exiting normally.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
        << "expected the child killed by SIGKILL, got wait status " << *status;
}

} // namespace
} // namespace brelox
