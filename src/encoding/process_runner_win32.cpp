#include "encoding/argument_quoting.h"
#include "encoding/process_runner.h"
#include "encoding/wake_event.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>

namespace brelox {

namespace {

using Clock = std::chrono::steady_clock;

// A child the runner ended is reported as POSIX reports a SIGKILL, so that the encoder describes
// it in the same words on both systems.
constexpr int kEndedByRunnerSignal = 9;
constexpr UINT kEndedByRunnerExitCode = 1;
constexpr auto kLongestOutputCheckInterval = std::chrono::milliseconds(10);
constexpr auto kFirstOutputCheckInterval = std::chrono::milliseconds(1);

using NtSuspendOrResume = LONG(NTAPI*)(HANDLE);

void CloseHandleOnce(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    handle = nullptr;
}

// UTF-8 inside the program, UTF-16 at every Windows call; text that is no UTF-8 is refused.
bool ToWide(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) {
        return true;
    }
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0 || static_cast<std::size_t>(size) != text.size()) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                               length) == length;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program a command line names: a path as it stands, a bare name from the directories of
// PATH (".exe" added when the name has no extension). The current directory is no place to take
// programs from, so it is not searched.
std::wstring FindProgram(const std::wstring& name) {
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
        return IsFile(name) ? name : std::wstring();
    }
    const DWORD pathLength = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (pathLength == 0) {
        return {};
    }
    std::wstring path(pathLength, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), pathLength));
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = SearchPathW(path.c_str(), name.c_str(), L".exe",
                                         static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (length == 0) {
            return {};
        }
        if (length < found.size()) {
            found.resize(length);
            return IsFile(found) ? found : std::wstring();
        }
        found.resize(length);
    }
}

// Every handle the launch makes, closed on destruction unless handed on.
struct LaunchHandles {
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    HANDLE nullInput = nullptr;
    HANDLE job = nullptr;

    LaunchHandles() = default;
    LaunchHandles(const LaunchHandles&) = delete;
    LaunchHandles& operator=(const LaunchHandles&) = delete;
    ~LaunchHandles() {
        CloseChildEnds();
        CloseHandleOnce(outputRead);
        CloseHandleOnce(inputWrite);
        CloseHandleOnce(job);
    }

    void CloseChildEnds() {
        CloseHandleOnce(outputWrite);
        CloseHandleOnce(inputRead);
        CloseHandleOnce(nullInput);
    }
};

// The runner's own end is made non-inheritable, so that no child holds it open.
bool MakePipe(HANDLE& readEnd, HANDLE& writeEnd, HANDLE& ownEnd) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        readEnd = writeEnd = nullptr;
        return false;
    }
    return SetHandleInformation(ownEnd, HANDLE_FLAG_INHERIT, 0) != 0;
}

bool OpenHandles(std::uint32_t flags, LaunchHandles& handles) {
    const bool outputPipe =
        (flags & (CProcessRunner::RUN_STDOUT_PIPE | CProcessRunner::RUN_STDERR_PIPE)) != 0;
    if (outputPipe && !MakePipe(handles.outputRead, handles.outputWrite, handles.outputRead)) {
        return false;
    }
    if ((flags & CProcessRunner::RUN_STDIN_PIPE) != 0) {
        return MakePipe(handles.inputRead, handles.inputWrite, handles.inputWrite);
    }
    // Without a pipe the child reads the null device: it must not share the program's console
    // input, where it could eat the user's keys or wait for ever.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handles.nullInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr);
    if (handles.nullInput == INVALID_HANDLE_VALUE) {
        handles.nullInput = nullptr;
        return false;
    }
    return true;
}

// The engine ends with the job's last handle, which only this process holds: when the program
// ends, however it ends, the engine does not run on.
bool MakeKillOnCloseJob(HANDLE& job) {
    job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits) != 0;
}

struct ChildStreams {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

ChildStreams AssignStreams(std::uint32_t flags, const LaunchHandles& handles) {
    ChildStreams streams;
    streams.input = handles.inputRead != nullptr ? handles.inputRead : handles.nullInput;
    streams.output = (flags & CProcessRunner::RUN_STDOUT_PIPE) != 0
                         ? handles.outputWrite
                         : GetStdHandle(STD_OUTPUT_HANDLE);
    streams.error = (flags & CProcessRunner::RUN_STDERR_PIPE) != 0 ? handles.outputWrite
                                                                   : GetStdHandle(STD_ERROR_HANDLE);
    return streams;
}

// The handles the child may inherit, each once: a child started by another thread at the same
// time must not inherit this child's pipe, or the pipe would not break when this child ends.
class InheritList {
public:
    explicit InheritList(const ChildStreams& streams) {
        for (HANDLE handle : {streams.input, streams.output, streams.error}) {
            DWORD flags = 0;
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0 &&
                std::find(handles_.begin(), handles_.end(), handle) == handles_.end()) {
                handles_.push_back(handle);
            }
        }
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!handles_.empty() && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            list_ = list;
            if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                           handles_.data(), handles_.size() * sizeof(HANDLE),
                                           nullptr, nullptr)) {
                DeleteProcThreadAttributeList(list_);
                list_ = nullptr;
            }
        }
    }
    ~InheritList() {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;

    // False when there are handles to pass and the list could not be made.
    bool Usable() const { return handles_.empty() || list_ != nullptr; }
    bool Inherits() const { return list_ != nullptr; }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

NtSuspendOrResume NtFunction(const char* name) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr ? nullptr
                            : reinterpret_cast<NtSuspendOrResume>(
                                  reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

} // namespace

struct CProcessRunner::Native {
    HANDLE outputRead = nullptr;
    HANDLE inputWrite = nullptr;
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    HANDLE job = nullptr;
    DWORD processId = 0;
    bool ended = false; // its end was seen; the handle stays, the id may be reused
    bool endedByRunner = false;
    bool outputBroken = false;

    // Records the end of a child that has ended.
    void RecordExit(ExitState& state) {
        ended = true;
        DWORD code = 0;
        if (endedByRunner) {
            state = {true, true, kEndedByRunnerSignal};
        } else if (GetExitCodeProcess(process, &code)) {
            state = {true, false, static_cast<int>(code)};
        }
    }

    bool Running() const { return process != nullptr && !ended; }

    void Release() {
        CloseHandleOnce(outputRead);
        CloseHandleOnce(inputWrite);
        CloseHandleOnce(thread);
        CloseHandleOnce(process);
        CloseHandleOnce(job);
        processId = 0;
        ended = false;
        endedByRunner = false;
        outputBroken = false;
    }
};

CProcessRunner::CProcessRunner() : native_(std::make_unique<Native>()) {}

CProcessRunner::~CProcessRunner() {
    Close();
}

std::string SignalName(int signal) {
    return signal == kEndedByRunnerSignal ? "Killed" : std::string();
}

std::intptr_t CProcessRunner::InputHandle() const {
    return native_->inputWrite != nullptr ? reinterpret_cast<std::intptr_t>(native_->inputWrite)
                                          : -1;
}

std::int64_t CProcessRunner::ProcessId() const {
    return native_->processId;
}

int CProcessRunner::Launch(const std::string& commandLine) {
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    std::wstring programName;
    std::wstring line;
    if (native_->process != nullptr || arguments.empty() || arguments.front().empty() ||
        !ToWide(arguments.front(), programName) || !ToWide(commandLine, line)) {
        return -1;
    }
    const std::wstring program = FindProgram(programName);
    LaunchHandles handles;
    if (program.empty() || !OpenHandles(flags, handles) || !MakeKillOnCloseJob(handles.job)) {
        return -1;
    }
    const ChildStreams streams = AssignStreams(flags, handles);
    const InheritList inherit(streams);
    if (!inherit.Usable()) {
        return -1;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    const bool shown = (flags & RUN_SHOW_WINDOW) != 0;
    startup.StartupInfo.wShowWindow = shown ? SW_SHOW : SW_HIDE;
    startup.StartupInfo.hStdInput = streams.input;
    startup.StartupInfo.hStdOutput = streams.output;
    startup.StartupInfo.hStdError = streams.error;
    startup.lpAttributeList = inherit.Get();
    // Suspended until it is in the job, so that not even its first instructions run outside it.
    // A hidden child is started with a hidden window, not CREATE_NO_WINDOW: under wine that
    // starts a console host in the job that holds the output pipe open after the child ends.
    const DWORD creation =
        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherit.Inherits(),
                        creation, nullptr, nullptr, &startup.StartupInfo, &child)) {
        return -1;
    }
    if (!AssignProcessToJobObject(handles.job, child.hProcess) ||
        ResumeThread(child.hThread) == static_cast<DWORD>(-1)) {
        TerminateProcess(child.hProcess, kEndedByRunnerExitCode);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        return -1;
    }
    handles.CloseChildEnds();
    native_->process = child.hProcess;
    native_->thread = child.hThread;
    native_->processId = child.dwProcessId;
    native_->ended = false;
    native_->endedByRunner = false;
    exit_ = {};
    native_->outputRead = std::exchange(handles.outputRead, nullptr);
    native_->inputWrite = std::exchange(handles.inputWrite, nullptr);
    native_->job = std::exchange(handles.job, nullptr);
    return 0;
}

long CProcessRunner::BytesAvailable() {
    Native& n = *native_;
    if (n.outputRead == nullptr || n.outputBroken) {
        return -1;
    }
    DWORD waiting = 0;
    // The peek fails once every writer has closed its end and everything was read.
    if (!PeekNamedPipe(n.outputRead, nullptr, 0, nullptr, &waiting, nullptr)) {
        n.outputBroken = true;
        return -1;
    }
    return static_cast<long>(std::min<DWORD>(waiting, LONG_MAX));
}

long CProcessRunner::ReadOutput(char* buffer, std::size_t size) {
    if (native_->outputRead == nullptr) {
        return -1;
    }
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, LONG_MAX));
    if (!ReadFile(native_->outputRead, buffer, wanted, &got, nullptr)) {
        if (GetLastError() != ERROR_BROKEN_PIPE) {
            return -1;
        }
        native_->outputBroken = true;
        return 0;
    }
    return static_cast<long>(got);
}

int CProcessRunner::WaitExit(int milliseconds) {
    if (native_->process == nullptr) {
        return -1;
    }
    if (native_->ended) {
        return 1;
    }
    switch (WaitForSingleObject(native_->process, static_cast<DWORD>(std::max(milliseconds, 0)))) {
    case WAIT_OBJECT_0:
        native_->RecordExit(exit_);
        return 1;
    case WAIT_TIMEOUT:
        return 0;
    default:
        return -1;
    }
}

int CProcessRunner::Terminate() {
    if (!native_->Running() || !TerminateProcess(native_->process, kEndedByRunnerExitCode)) {
        return -1;
    }
    native_->endedByRunner = true;
    return 0;
}

// All the child's threads stop, not only its first: an engine works on several.
bool CProcessRunner::Suspend() {
    static const NtSuspendOrResume suspend = NtFunction("NtSuspendProcess");
    return native_->Running() && suspend != nullptr && suspend(native_->process) >= 0;
}

bool CProcessRunner::Resume() {
    static const NtSuspendOrResume resume = NtFunction("NtResumeProcess");
    return native_->Running() && resume != nullptr && resume(native_->process) >= 0;
}

void CProcessRunner::Close() {
    if (native_->Running()) {
        if (WaitForSingleObject(native_->process, 0) != WAIT_OBJECT_0) {
            Terminate();
            WaitForSingleObject(native_->process, INFINITE);
        }
        native_->RecordExit(exit_);
    }
    native_->Release();
}

CProcessRunner::WaitResult CProcessRunner::WaitForOutput(int milliseconds, CWakeEvent* wake) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    const HANDLE wakeEvent =
        wake != nullptr ? reinterpret_cast<HANDLE>(wake->NativeHandle()) : nullptr;
    // An anonymous pipe cannot be waited on, so it is peeked at, soon at first and then less
    // often; the wake event is waited on between the looks.
    auto interval = std::chrono::duration_cast<Clock::duration>(kFirstOutputCheckInterval);
    for (;;) {
        if (wakeEvent != nullptr && WaitForSingleObject(wakeEvent, 0) == WAIT_OBJECT_0) {
            return WaitResult::Woken;
        }
        if (native_->outputRead != nullptr && BytesAvailable() != 0) {
            return WaitResult::Ready;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            return WaitResult::TimedOut;
        }
        const int slice =
            native_->outputRead == nullptr
                ? left
                : std::min(left,
                           static_cast<int>(
                               std::chrono::ceil<std::chrono::milliseconds>(interval).count()));
        if (wakeEvent != nullptr) {
            if (WaitForSingleObject(wakeEvent, static_cast<DWORD>(slice)) == WAIT_OBJECT_0) {
                return WaitResult::Woken;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
        interval = std::min<Clock::duration>(interval * 2, kLongestOutputCheckInterval);
    }
}

} // namespace brelox
