/*
 * Windows side of the test support: it makes a fresh temporary directory, swaps an environment
 * variable for the life of an object, runs a program with its standard output optionally captured
 * through a pipe, and checks whether a process id has ended. RunProgram turns argv into one quoted
 * command line and gives the child the null device for input and error. Every handle it opens is
 * held by the Handle wrapper, so each early return closes what was opened so far.
 */
#include "model/utf8_path.h"
#include "support/test_support.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <windows.h>

namespace brelox::testing {

namespace {

// Each attempt draws a fresh random name; after a hundred names that already exist, the
// constructor throws.
constexpr int kTempDirAttempts = 100;

std::wstring Wide(const std::string& text) {
    // Converts UTF-8 text to the UTF-16 the wide Windows calls take, through the project's path
    // type.
    return Utf8Path(text).wstring();
}

// A command line that the C runtime's argument splitting turns back into `argv`.
std::wstring QuotedCommandLine(const std::vector<std::string>& argv) {
    std::wstring line;
    for (const std::string& argument : argv) {
        const std::wstring wide = Wide(argument);
        if (!line.empty()) {
            line += L' ';
        }
        // Every argument is quoted, even one without spaces, so an empty argument still arrives as
        // a pair of quotes.
        line += L'"';
        // Backslashes are counted, not copied, until the next character decides their meaning.
        // Before a quote they are doubled and one more escapes the quote; elsewhere they stay as
        // they are. Example: a, one backslash, a quote and b come out as a, three backslashes, the
        // quote and b.
        std::size_t backslashes = 0;
        for (const wchar_t c : wide) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        // Trailing backslashes are doubled so that the closing quote is not escaped: an argument
        // ending in two backslashes gets four before the quote.
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

// Owns one Windows handle and closes it on Reset or destruction. Both null and
// INVALID_HANDLE_VALUE count as empty, since CreateFileW reports failure with the latter and the
// other calls here with null.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }
    // Lets a creating call write straight into the held handle; an old value there would be
    // overwritten without being closed.
    HANDLE* Out() { return &handle_; }
    void Reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

} // namespace

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937 draw(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < kTempDirAttempts; ++attempt) {
        const auto candidate = base / ("brelox-test-" + std::to_string(draw()));
        std::error_code error;
        // create_directory returns false when the name already exists, so another run's directory
        // is never taken over; the error code keeps the call from throwing.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
    // Remembers whether the variable existed, so the destructor can restore the old value or, with
    // none, remove it.
    if (const char* old = std::getenv(name_.c_str())) {
        saved_ = old;
    }
    // _putenv_s changes the C runtime's copy and the process's own, which children inherit;
    // an empty value removes the variable.
    _putenv_s(name_.c_str(), value.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    _putenv_s(name_.c_str(), saved_ ? saved_->c_str() : "");
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty()) {
        return -1;
    }
    // The same inheritable attributes serve the null device and the pipe, so the child can use
    // both as its standard handles.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, 0, nullptr));
    Handle readEnd;
    Handle writeEnd;
    if (output != nullptr) {
        if (!CreatePipe(readEnd.Out(), writeEnd.Out(), &inheritable, 0)) {
            return -1;
        }
        // Only the write end goes to the child; the read end stays with the parent.
        SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.Get();
    startup.hStdOutput = output != nullptr ? writeEnd.Get() : nul.Get();
    startup.hStdError = nul.Get();
    // The program path is passed separately from the command line, so Windows does not search PATH
    // for argv[0].
    std::wstring program = Wide(argv.front());
    std::wstring line = QuotedCommandLine(argv);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);
    // The parent's copy of the write end is closed before reading. ReadFile reports the end only
    // once every write end is closed, so keeping this one would block the loop after the child
    // exits.
    writeEnd.Reset();
    if (output != nullptr) {
        char buffer[4096];
        DWORD got = 0;
        // All output is read before waiting for the exit, so a child that fills the pipe is not
        // left blocked on a parent that waits for it.
        while (::ReadFile(readEnd.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
            output->append(buffer, got);
        }
    }
    WaitForSingleObject(processHandle.Get(), INFINITE);
    DWORD code = 0;
    // A failed exit-code query gives -1, the same as a failed start.
    return GetExitCodeProcess(processHandle.Get(), &code) ? static_cast<int>(code) : -1;
}

bool ProcessHasEnded(std::int64_t pid) {
    Handle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    // A process that cannot be opened counts as ended, as does one whose handle is already
    // signalled; the zero timeout only polls.
    return process.Get() == nullptr || WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
}

} // namespace brelox::testing
