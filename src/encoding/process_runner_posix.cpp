#include "encoding/argument_quoting.h"
#include "encoding/process_runner.h"
#include "encoding/wake_event.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace brelox {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
constexpr int kChildFailedStatus = 127;
constexpr auto kExitCheckInterval = std::chrono::milliseconds(10);
constexpr auto kFirstExitCheckInterval = std::chrono::microseconds(250);

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Every descriptor the runner makes, closed on destruction unless handed on.
struct Descriptors {
    int outputRead = -1;
    int outputWrite = -1;
    int inputRead = -1;
    int inputWrite = -1;
    int nullInput = -1;
    int statusRead = -1;
    int statusWrite = -1;

    Descriptors() = default;
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    ~Descriptors() {
        CloseChildEnds();
        CloseFd(outputRead);
        CloseFd(inputWrite);
        CloseFd(statusRead);
    }

    void CloseChildEnds() {
        CloseFd(outputWrite);
        CloseFd(inputRead);
        CloseFd(nullInput);
        CloseFd(statusWrite);
    }
};

// Everything the child uses, prepared before fork: the child of a multithreaded process may only
// make async-signal-safe calls, so it must not allocate.
struct ChildPlan {
    std::string path;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int stdinSource = -1; // -1 keeps the parent's stream
    int stdoutSource = -1;
    int stderrSource = -1;
    int statusWrite = -1;
    pid_t parentPid = 0;
    sigset_t emptyMask{};
};

bool IsRunnableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* variable = std::getenv("PATH");
    std::string_view rest = variable != nullptr ? variable : kDefaultSearchPath;
    while (!rest.empty()) {
        const std::size_t colon = std::min(rest.find(':'), rest.size());
        const std::string_view directory = rest.substr(0, colon);
        rest.remove_prefix(std::min(colon + 1, rest.size()));
        // An empty entry would mean the current directory, which is no place to take programs from.
        if (directory.empty()) {
            continue;
        }
        std::string candidate = std::string(directory) + '/' + name;
        if (IsRunnableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

bool PreparePlan(const std::string& commandLine, ChildPlan& plan) {
    plan.arguments = SplitCommandLine(commandLine);
    if (plan.arguments.empty() || plan.arguments.front().empty()) {
        return false;
    }
    plan.path = FindProgram(plan.arguments.front());
    if (plan.path.empty()) {
        return false;
    }
    for (std::string& argument : plan.arguments) {
        plan.argv.push_back(argument.data());
    }
    plan.argv.push_back(nullptr);
    plan.parentPid = getpid();
    sigemptyset(&plan.emptyMask);
    return true;
}

// A descriptor numbered 0 to 2 (the parent had closed a standard stream) would be overwritten
// while the child's standard streams are being set up.
bool KeepAboveStandardStreams(int& fd) {
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = moved;
    }
    return fd >= 0;
}

bool MakePipe(int& readEnd, int& writeEnd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return KeepAboveStandardStreams(readEnd) && KeepAboveStandardStreams(writeEnd);
}

bool OpenDescriptors(std::uint32_t flags, Descriptors& fds) {
    const bool outputPipe =
        (flags & (CProcessRunner::RUN_STDOUT_PIPE | CProcessRunner::RUN_STDERR_PIPE)) != 0;
    if (outputPipe && !MakePipe(fds.outputRead, fds.outputWrite)) {
        return false;
    }
    if ((flags & CProcessRunner::RUN_STDIN_PIPE) != 0) {
        if (!MakePipe(fds.inputRead, fds.inputWrite)) {
            return false;
        }
    } else {
        // Without a pipe the child must not share the terminal: it could eat the user's keys or
        // be stopped for reading from the background.
        fds.nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (!KeepAboveStandardStreams(fds.nullInput)) {
            return false;
        }
    }
    return MakePipe(fds.statusRead, fds.statusWrite);
}

void AssignStreams(std::uint32_t flags, const Descriptors& fds, ChildPlan& plan) {
    plan.stdinSource = fds.inputRead >= 0 ? fds.inputRead : fds.nullInput;
    if ((flags & CProcessRunner::RUN_STDOUT_PIPE) != 0) {
        plan.stdoutSource = fds.outputWrite;
    }
    if ((flags & CProcessRunner::RUN_STDERR_PIPE) != 0) {
        plan.stderrSource = fds.outputWrite;
    }
    plan.statusWrite = fds.statusWrite;
}

bool Redirect(int source, int target) {
    if (source < 0) {
        return true;
    }
    while (dup2(source, target) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void ReportFailureAndExit(int statusWrite) {
    const int error = errno;
    while (write(statusWrite, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(kChildFailedStatus);
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
    // The signal comes when the launching *thread* ends, not the process: a child must be closed
    // by the thread that launched it, or it dies with that thread.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the request took effect.
    if (getppid() != plan.parentPid) {
        _exit(kChildFailedStatus);
    }
    sigprocmask(SIG_SETMASK, &plan.emptyMask, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (!Redirect(plan.stdinSource, STDIN_FILENO) || !Redirect(plan.stdoutSource, STDOUT_FILENO) ||
        !Redirect(plan.stderrSource, STDERR_FILENO)) {
        ReportFailureAndExit(plan.statusWrite);
    }
    // execv, not execvp: execvp hands a file without an interpreter line to the shell.
    execv(plan.path.c_str(), plan.argv.data());
    ReportFailureAndExit(plan.statusWrite);
}

// The status pipe closes without data when exec succeeds; a failed child writes its errno.
bool ExecSucceeded(int statusRead) {
    int error = 0;
    ssize_t result;
    do {
        result = read(statusRead, &error, sizeof error);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

// Killing a child that has already ended is harmless: its pid stays ours until it is reaped.
void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int PollRetrying(pollfd* entries, nfds_t count, int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    int timeout = milliseconds;
    int result;
    while ((result = poll(entries, count, timeout)) < 0 && errno == EINTR) {
        timeout = milliseconds < 0 ? -1 : MillisecondsLeft(deadline);
    }
    return result;
}

} // namespace

struct CProcessRunner::Native {
    int outputRead = -1;
    int inputWrite = -1;
    pid_t pid = 0;
    bool reaped = false;

    bool Reap(int options, ExitState& state);
};

CProcessRunner::CProcessRunner() : native_(std::make_unique<Native>()) {}

CProcessRunner::~CProcessRunner() {
    Close();
}

std::string SignalName(int signal) {
    const char* name = strsignal(signal);
    return name != nullptr ? name : std::string();
}

std::intptr_t CProcessRunner::InputHandle() const {
    return native_->inputWrite;
}

std::int64_t CProcessRunner::ProcessId() const {
    return native_->pid;
}

int CProcessRunner::Launch(const std::string& commandLine) {
    ChildPlan plan;
    Descriptors fds;
    if (native_->pid != 0 || !PreparePlan(commandLine, plan) || !OpenDescriptors(flags, fds)) {
        return -1;
    }
    AssignStreams(flags, fds, plan);
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        RunChild(plan);
    }
    fds.CloseChildEnds();
    if (!ExecSucceeded(fds.statusRead)) {
        KillAndReap(pid);
        return -1;
    }
    native_->pid = pid;
    native_->reaped = false;
    exit_ = {};
    native_->outputRead = std::exchange(fds.outputRead, -1);
    native_->inputWrite = std::exchange(fds.inputWrite, -1);
    return 0;
}

long CProcessRunner::BytesAvailable() {
    int waiting = 0;
    if (native_->outputRead < 0 || ioctl(native_->outputRead, FIONREAD, &waiting) != 0) {
        return -1;
    }
    if (waiting > 0) {
        return waiting;
    }
    pollfd entry{native_->outputRead, POLLIN, 0};
    if (poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return -1;
    }
    return 0;
}

long CProcessRunner::ReadOutput(char* buffer, std::size_t size) {
    if (native_->outputRead < 0) {
        return -1;
    }
    ssize_t result;
    do {
        result = read(native_->outputRead, buffer, size);
    } while (result < 0 && errno == EINTR);
    return static_cast<long>(result);
}

int CProcessRunner::WaitExit(int milliseconds) {
    if (native_->pid == 0) {
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    // A child that has just closed its output is usually a moment from its end: look again
    // soon at first, then less often.
    Clock::duration interval = kFirstExitCheckInterval;
    while (!native_->Reap(WNOHANG, exit_)) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return 0;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(left, interval));
        interval = std::min<Clock::duration>(interval * 2, kExitCheckInterval);
    }
    return 1;
}

int CProcessRunner::Terminate() {
    if (native_->pid == 0 || native_->reaped) {
        return -1;
    }
    return kill(native_->pid, SIGKILL) == 0 ? 0 : -1;
}

bool CProcessRunner::Suspend() {
    return native_->pid != 0 && !native_->reaped && kill(native_->pid, SIGSTOP) == 0;
}

bool CProcessRunner::Resume() {
    return native_->pid != 0 && !native_->reaped && kill(native_->pid, SIGCONT) == 0;
}

void CProcessRunner::Close() {
    if (native_->pid != 0 && !native_->Reap(WNOHANG, exit_)) {
        Terminate();
        native_->Reap(0, exit_);
    }
    CloseFd(native_->outputRead);
    CloseFd(native_->inputWrite);
    native_->pid = 0;
    native_->reaped = false;
}

CProcessRunner::WaitResult CProcessRunner::WaitForOutput(int milliseconds, CWakeEvent* wake) {
    std::array<pollfd, 2> entries{};
    nfds_t count = 0;
    pollfd* wakeEntry = nullptr;
    pollfd* outputEntry = nullptr;
    if (wake != nullptr) {
        wakeEntry = &entries[count++];
        *wakeEntry = {static_cast<int>(wake->NativeHandle()), POLLIN, 0};
    }
    if (native_->outputRead >= 0) {
        outputEntry = &entries[count++];
        *outputEntry = {native_->outputRead, POLLIN, 0};
    }
    if (count == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
        return WaitResult::TimedOut;
    }
    if (PollRetrying(entries.data(), count, milliseconds) <= 0) {
        return WaitResult::TimedOut;
    }
    if (wakeEntry != nullptr && wakeEntry->revents != 0) {
        wake->Consume();
        return WaitResult::Woken;
    }
    return outputEntry != nullptr && outputEntry->revents != 0 ? WaitResult::Ready
                                                               : WaitResult::TimedOut;
}

// A pid that was reaped may already belong to another process, so it is remembered and never
// signalled again.
bool CProcessRunner::Native::Reap(int options, ExitState& state) {
    if (reaped) {
        return true;
    }
    pid_t result;
    int status = 0;
    do {
        result = waitpid(pid, &status, options);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        return false;
    }
    // An error (ECHILD: reaped elsewhere, for instance with SIGCHLD ignored) means it is gone too,
    // with an exit status nobody can read any more.
    reaped = true;
    if (result == pid && WIFEXITED(status)) {
        state = {true, false, WEXITSTATUS(status)};
    } else if (result == pid && WIFSIGNALED(status)) {
        state = {true, true, WTERMSIG(status)};
    }
    return true;
}

} // namespace brelox
