#pragma once

namespace brelox {

// A wake-up that another thread can raise to end a wait early. It stays raised until a waiter
// consumes it, so a wake-up given just before a wait starts is not lost.
class CWakeEvent {
public:
    CWakeEvent();
    ~CWakeEvent();
    CWakeEvent(const CWakeEvent&) = delete;
    CWakeEvent& operator=(const CWakeEvent&) = delete;

    // Thread-safe.
    void Raise();
    // Clears a raised event; returns whether it was raised.
    bool Consume();
    // Waits until raised or the time has passed; consumes the event. Returns whether it was raised.
    bool Wait(int milliseconds);

    // The descriptor that becomes readable while the event is raised.
    int NativeHandle() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace brelox
