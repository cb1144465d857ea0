// The Windows runner: the same behaviour as the POSIX one, shown with Windows programs of our own
// (the fake engine and print_args), since the runner under wine gets no output from a Linux child.
#include "encoding/argument_quoting.h"
#include "encoding/process_runner.h"
#include "encoding/wake_event.h"
#include "model/utf8_path.h"
#include "support/fake_engine.h"
#include "support/runner_reading.h"
#include "support/test_support.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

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
// Both output flags together, so stdout and stderr share one pipe.
constexpr std::uint32_t kOutput = kStdout | kStderr;
// What the runner reports for a child it ended, the number POSIX gives SIGKILL.
constexpr int kEndedByRunner = 9;

std::string Engine(const std::string& transcript) {
    return testing::FakeEngineLine(transcript);
}

// The quoted print_args path followed by the argument text exactly as given.
std::string PrintArgs(const std::string& arguments) {
    return QuoteArgument(testing::kPrintArgsPath) + " " + arguments;
}

// Reads what is waiting now, without waiting for more.
std::string Drain(CProcessRunner& runner) {
    std::string text;
    // Stops when BytesAvailable gives 0 or -1, or when a read returns nothing; only the bytes
    // actually read are kept.
    for (long waiting; (waiting = runner.BytesAvailable()) > 0;) {
        std::string chunk(static_cast<std::size_t>(waiting), '\0');
        const long got = runner.ReadOutput(chunk.data(), chunk.size());
        if (got <= 0) {
            break;
        }
        text.append(chunk, 0, static_cast<std::size_t>(got));
    }
    return text;
}

DWORD OpenHandleCount() {
    DWORD count = 0;
    // Counts every handle this process holds, so a leak shows as a higher count after the launch.
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// Polls every 10 ms and gives false when the process still runs after kGenerousMs.
bool AwaitEnd(std::int64_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    while (!testing::ProcessHasEnded(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class LaunchFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(LaunchFailure, LeavesTheRunnerEmptyAndReusable) {
    CProcessRunner runner;
    runner.flags = kOutput | kStdin;
    const DWORD handlesBefore = OpenHandleCount();

    EXPECT_EQ(runner.Launch(GetParam()), -1);
    EXPECT_EQ(runner.BytesAvailable(), -1);
    EXPECT_EQ(runner.ProcessId(), 0);
    EXPECT_EQ(runner.InputHandle(), -1);
    EXPECT_EQ(OpenHandleCount(), handlesBefore) << "handles left open";
    // The fake engine is a Windows program, so a successful launch here shows the runner is still
    // usable.
    EXPECT_EQ(runner.Launch(Engine("whole-run-at-once")), 0)
        << "the failed launch left the runner unusable";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, LaunchFailure,
    ::testing::Values("", "   ", "\"\" argument", "Z:/nonexistent/brelox-program.exe",
                      "brelox-program-on-no-path", QuoteArgument(testing::kFixturesDir),
                      QuoteArgument(std::string(testing::kFixturesDir) + "/print_args.cpp"),
                      "\xFF\xFE-no-utf-8.exe"));

TEST(ProcessRunnerWin32Test, ArgumentsArriveExactlyWithoutAShell) {
    CProcessRunner runner;
    runner.flags = kOutput | CProcessRunner::RUN_SHOW_WINDOW;
    // %PATH%, ^ and & must arrive literally, showing that no command interpreter expands or splits
    // them.
    const std::string arguments =
        R"("two words" say\"hi\" back\slash "tail\\" "" %PATH% * a;b|c^&d)";
    ASSERT_EQ(runner.Launch(PrintArgs(arguments)), 0);

    const std::vector<std::string> expected = {"two words", "say\"hi\"", "back\\slash", "tail\\",
                                               "",          "%PATH%",    "*",           "a;b|c^&d"};
    EXPECT_EQ(SplitAtNul(ReadUntilBroken(runner)), expected);
}

// The program's path and its arguments are UTF-8 inside and reach Windows as UTF-16.
TEST(ProcessRunnerWin32Test, NamesBeyondTheCodePageArriveUnchanged) {
    testing::TempDir dir;
    const std::string folder = dir / "Vid\xC3\xA9os \xE6\x97\xA5\xE6\x9C\xAC \xD0\x96";
    // The test's own file operations go through Utf8Path too, so the folder and copy carry the
    // same names the runner receives.
    std::filesystem::create_directory(Utf8Path(folder));
    const std::string program = folder + "\\pr\xC3\xB6gram.exe";
    std::filesystem::copy_file(testing::kPrintArgsPath, Utf8Path(program));
    const std::vector<std::string> arguments = {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                                                folder + "\\\xF0\x9F\x8E\xAC.mp4"};

    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(QuoteArgument(program) + " " + QuoteArgument(arguments[0]) + " " +
                            QuoteArgument(arguments[1])),
              0);
    // print_args echoes each argument, so both must come back byte for byte.
    EXPECT_EQ(SplitAtNul(ReadUntilBroken(runner)), arguments);
}

TEST(ProcessRunnerWin32Test, EngineNamedDllBesideTheProgramRuns) {
    testing::TempDir dir;
    // An executable copied under a .dll name; the runner must still start it and pass it "-y".
    const std::string engine = dir / "engine.dll";
    std::filesystem::copy_file(testing::kPrintArgsPath, Utf8Path(engine));

    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(QuoteArgument(engine) + " -y"), 0);
    EXPECT_EQ(SplitAtNul(ReadUntilBroken(runner)), std::vector<std::string>{"-y"});
}

// A bare name is looked for on PATH, with ".exe" added, and never in the current directory.
TEST(ProcessRunnerWin32Test, BareNameComesFromPathNotFromTheCurrentDirectory) {
    testing::TempDir onPath;
    testing::TempDir current;
    std::filesystem::copy_file(testing::kPrintArgsPath, Utf8Path(onPath / "brelox-on-path.exe"));
    std::filesystem::copy_file(testing::kPrintArgsPath, Utf8Path(current / "brelox-here.exe"));
    // PATH holds only onPath for the scope of this variable.
    const testing::ScopedEnvironmentVariable path("PATH", onPath.Path().string());
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(current.Path());

    CProcessRunner found;
    found.flags = kOutput;
    const int foundLaunch = found.Launch("brelox-on-path x");
    CProcessRunner notFound;
    // "brelox-here" exists only in the current directory, so this launch must fail.
    const int currentLaunch = notFound.Launch("brelox-here");
    // The directory is restored before any assertion, because a failing ASSERT would return early
    // and leave it changed.
    std::filesystem::current_path(saved);

    ASSERT_EQ(foundLaunch, 0);
    EXPECT_EQ(SplitAtNul(ReadUntilBroken(found)), std::vector<std::string>{"x"});
    EXPECT_EQ(currentLaunch, -1) << "a program was taken from the current directory";
}

// Another thread's inheritable handle at the moment of the launch (the pipe of a child it is
// starting) must not go to this child, or that pipe would stay open as long as this child runs.
TEST(ProcessRunnerWin32Test, ChildInheritsOnlyItsOwnStreams) {
    // An inheritable pipe created before the launch stands in for another child's pipe.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE otherRead = nullptr;
    HANDLE otherWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&otherRead, &otherWrite, &inheritable, 0));
    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(Engine("silent")), 0);

    // With our write end closed, the pipe still counts as open only if the child got a copy of
    // that end.
    CloseHandle(otherWrite);
    DWORD waiting = 0;
    const bool stillOpen = PeekNamedPipe(otherRead, nullptr, 0, nullptr, &waiting, nullptr);
    CloseHandle(otherRead);
    EXPECT_FALSE(stillOpen) << "the child holds another pipe's write end";
}

// Gives this process a pipe as its own standard input that never ends, so that a child
// inheriting it would wait for ever.
class OwnInputReplacedByPipe {
public:
    // The write end stays open until the destructor, so a child reading this input would never see
    // end of file.
    OwnInputReplacedByPipe() : saved_(GetStdHandle(STD_INPUT_HANDLE)) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (CreatePipe(&read_, &write_, &inheritable, 0)) {
            SetStdHandle(STD_INPUT_HANDLE, read_);
        }
    }
    ~OwnInputReplacedByPipe() {
        // Standard input is put back before the pipe is closed, so it never refers to a closed
        // handle.
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        CloseHandle(read_);
        CloseHandle(write_);
    }

private:
    HANDLE saved_;
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};

TEST(ProcessRunnerWin32Test, ChildReadingUnpipedInputSeesEndOfFileAtOnce) {
    const OwnInputReplacedByPipe ownInput;
    CProcessRunner runner;
    runner.flags = kOutput;
    // The engine echoes its input until end of file, so its exit shows that it read the null
    // device.
    ASSERT_EQ(runner.Launch(Engine("echo-input")), 0);
    EXPECT_EQ(runner.WaitExit(kGenerousMs), 1) << "the null device should end at once";
    EXPECT_EQ(ReadUntilBroken(runner), "");
}

TEST(ProcessRunnerWin32Test, InputPipeCarriesTextToTheChild) {
    CProcessRunner runner;
    runner.flags = kOutput | kStdin;
    ASSERT_EQ(runner.Launch(Engine("echo-input")), 0);
    const std::string text = "hello\n";
    DWORD written = 0;
    // InputHandle returns a number, which is cast back to the HANDLE that WriteFile needs.
    ASSERT_TRUE(WriteFile(reinterpret_cast<HANDLE>(runner.InputHandle()), text.data(),
                          static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());

    std::string echoed(text.size(), '\0');
    std::size_t got = 0;
    while (got < text.size() && runner.WaitForOutput(kGenerousMs, nullptr) == WaitResult::Ready) {
        const long n = runner.ReadOutput(echoed.data() + got, echoed.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(echoed, text);
}

TEST(ProcessRunnerWin32Test, SuspendStopsAndResumeContinuesTheChild) {
    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(Engine("ticks")), 0);
    // Waits for the first tick, so the child is printing before it is suspended.
    ASSERT_EQ(runner.WaitForOutput(kGenerousMs, nullptr), WaitResult::Ready);

    ASSERT_TRUE(runner.Suspend());
    std::this_thread::sleep_for(100ms); // a tick under way may still arrive
    // Discards what was printed before the suspension took hold.
    Drain(runner);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(runner.BytesAvailable(), 0) << "a suspended child printed";

    ASSERT_TRUE(runner.Resume());
    EXPECT_EQ(runner.WaitForOutput(kGenerousMs, nullptr), WaitResult::Ready);
    EXPECT_GT(runner.BytesAvailable(), 0) << "the resumed child prints again";
    // The resumed child is still running.
    EXPECT_EQ(runner.WaitExit(0), 0);
}

TEST(ProcessRunnerWin32Test, TerminateEndsTheChildAndNeverTouchesItAgain) {
    CProcessRunner runner;
    ASSERT_EQ(runner.Launch(Engine("silent")), 0);

    EXPECT_EQ(runner.Terminate(), 0);
    EXPECT_EQ(runner.WaitExit(kGenerousMs), 1);
    EXPECT_EQ(runner.Terminate(), -1) << "an ended child's id may belong to another process";
    EXPECT_FALSE(runner.Suspend());
    EXPECT_FALSE(runner.Resume());
}

// How the child ended is kept once it has ended: the encoder's outcome rests on it. A child the
// runner ended never looks like a success.
TEST(ProcessRunnerWin32Test, ExitStateTellsCodeOrEndedByTheRunner) {
    const struct {
        const char* transcript;
        bool terminate;
        bool signalled;
        int code;
    } cases[] = {
        {"whole-run-at-once", false, false, 0},
        {"exits-with-3", false, false, 3},
        {"silent", true, true, kEndedByRunner},
    };
    for (const auto& c : cases) {
        CProcessRunner runner;
        ASSERT_EQ(runner.Launch(Engine(c.transcript)), 0) << c.transcript;
        EXPECT_FALSE(runner.Exit().known) << "not before it has ended: " << c.transcript;
        if (c.terminate) {
            runner.Terminate();
        }
        ASSERT_EQ(runner.WaitExit(kGenerousMs), 1) << c.transcript;
        const auto exit = runner.Exit();
        EXPECT_TRUE(exit.known) << c.transcript;
        EXPECT_EQ(exit.signalled, c.signalled) << c.transcript;
        EXPECT_EQ(exit.code, c.code) << c.transcript;
    }
    // The number reported for a child the runner ended is named like SIGKILL on POSIX.
    EXPECT_EQ(SignalName(kEndedByRunner), "Killed");
}

TEST(ProcessRunnerWin32Test, CloseEndsARunningChild) {
    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(Engine("silent")), 0);
    const std::int64_t pid = runner.ProcessId();

    runner.Close();
    EXPECT_TRUE(testing::ProcessHasEnded(pid));
    EXPECT_EQ(runner.ProcessId(), 0);
    EXPECT_EQ(runner.BytesAvailable(), -1);
    // Close ended the running child, so its exit is recorded as signalled.
    EXPECT_TRUE(runner.Exit().signalled);
}

TEST(ProcessRunnerWin32Test, CloseLeavesAnEndedChildsExitAlone) {
    CProcessRunner runner;
    runner.flags = kOutput;
    ASSERT_EQ(runner.Launch(Engine("exits-with-3")), 0);
    // AwaitEnd watches the process from outside, so the runner has not yet taken its exit state
    // when Close runs.
    ASSERT_TRUE(AwaitEnd(runner.ProcessId()));

    runner.Close();
    const auto exit = runner.Exit();
    EXPECT_TRUE(exit.known);
    EXPECT_FALSE(exit.signalled) << "a child that ended by itself was not terminated";
    EXPECT_EQ(exit.code, 3);
}

// The job object ends the engine with the program, however the program ends.
TEST(ProcessRunnerWin32Test, ChildDiesWithTheProcessThatLaunchedIt) {
    std::string output;
    // The helper program launches the fake engine, prints the child's id and exits, and std::stoll
    // reads that id back from its output.
    ASSERT_EQ(testing::RunProgram({BRELOX_LAUNCH_AND_VANISH_PATH, Engine("silent")}, &output), 0)
        << output;
    const std::int64_t child = std::stoll(output);
    ASSERT_GT(child, 0);

    const bool ended = AwaitEnd(child);
    // Ends the child by hand so that a failing test leaves no process behind.
    if (!ended) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child));
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
    EXPECT_TRUE(ended) << "child " << child << " outlived the process that launched it";
}

} // namespace
} // namespace brelox
