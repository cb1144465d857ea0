#pragma once

#include <cstdint>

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

    // The system's object for the event: a descriptor that is readable while the event is raised
    // (POSIX), or an auto-reset event handle (Windows).
    std::intptr_t NativeHandle() const { return handle_; }

private:
    std::intptr_t handle_ = -1;
};

} // namespace brelox
