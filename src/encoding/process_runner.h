#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace brelox {

class CWakeEvent;

// Starts one child process from a command line (split into arguments, never run through a shell),
// optionally with its standard output and error merged into one pipe that the owner polls.
class CProcessRunner {
public:
    static constexpr std::uint32_t RUN_SHOW_WINDOW = 0x02; // kept for callers; there is no window
    static constexpr std::uint32_t RUN_STDIN_PIPE = 0x04;
    static constexpr std::uint32_t RUN_STDOUT_PIPE = 0x08;
    static constexpr std::uint32_t RUN_STDERR_PIPE = 0x10;

    enum class WaitResult { Ready, TimedOut, Woken };

    // How a reaped child ended: its exit code, or the signal that ended it.
    struct ExitState {
        bool known = false; // false while the child runs or when its status could not be read
        bool signalled = false;
        int code = 0; // the exit code, or the signal number when signalled
    };

    CProcessRunner();
    ~CProcessRunner();
    CProcessRunner(const CProcessRunner&) = delete;
    CProcessRunner& operator=(const CProcessRunner&) = delete;

    std::uint32_t flags = 0;

    // 0 when the child runs, -1 on any failure (a runner already holding a child included).
    int Launch(const std::string& commandLine);
    // Bytes waiting in the output pipe, without blocking; -1 once the child has ended and
    // everything was read, or when there is no pipe.
    long BytesAvailable();
    // Reads up to `size` bytes; the count read, or -1.
    long ReadOutput(char* buffer, std::size_t size);
    // 1 when the child has ended, 0 when the time ran out, -1 otherwise.
    int WaitExit(int milliseconds);
    // Ends the child at once. 0, or -1 when no child is held.
    int Terminate();
    bool Suspend();
    bool Resume();
    // Ends a child that still runs, reaps it and releases the pipes.
    void Close();

    // Waits at most `milliseconds` until output is waiting or the pipe is broken (Ready), or
    // until `wake` is raised (Woken; the event is consumed).
    WaitResult WaitForOutput(int milliseconds, CWakeEvent* wake);

    // The write end of the input pipe (RUN_STDIN_PIPE): a descriptor on POSIX, a handle on
    // Windows; -1 when there is none.
    std::intptr_t InputHandle() const;
    // The child's process id; 0 while no child is held.
    std::int64_t ProcessId() const;
    // Known once WaitExit has seen the child end (or Close has ended it).
    ExitState Exit() const { return exit_; }

private:
    // The system's descriptors or handles of the child and its pipes.
    struct Native;

    std::unique_ptr<Native> native_;
    ExitState exit_;
};

// The name of the signal that ended a child ("Killed"), or the empty text.
std::string SignalName(int signal);

} // namespace brelox
