#include "encoding/wake_event.h"

#include <windows.h>

namespace brelox {

namespace {

HANDLE EventOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

// An auto-reset event: it stays signalled until a wait is satisfied by it, and that wait
// consumes it in the same step, so no raise falls between looking and clearing.
CWakeEvent::CWakeEvent()
    : handle_(reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, FALSE, FALSE, nullptr))) {}

CWakeEvent::~CWakeEvent() {
    if (handle_ != 0) {
        CloseHandle(EventOf(handle_));
    }
}

void CWakeEvent::Raise() {
    SetEvent(EventOf(handle_));
}

bool CWakeEvent::Consume() {
    return Wait(0);
}

bool CWakeEvent::Wait(int milliseconds) {
    const DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    return WaitForSingleObject(EventOf(handle_), timeout) == WAIT_OBJECT_0;
}

} // namespace brelox
