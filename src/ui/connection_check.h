#pragma once

#include "net/connectivity.h"

#include <future>
#include <optional>

namespace brelox {

class CDlgPureWaitng;

// The connection test at start-up: asks the probe on a background job while the waiting dialog
// shows "Testing internet connection" modally, and returns whether the computer is connected.
// Call it before any modal loop of the window starts, never from a show event: it runs a modal
// loop of its own.
bool RunConnectionTest(CDlgPureWaitng& waiting, IConnectivityProbe& probe);

// The probe asked at the program's start, on a thread of its own, while the window is being
// built: by the time the window is ready the answer is usually in, and the window opens without
// the waiting dialog, which would only have flashed. The destructor waits for the answer.
class CEarlyConnectionAnswer {
public:
    // `probe` must outlive this object.
    explicit CEarlyConnectionAnswer(IConnectivityProbe& probe);
    ~CEarlyConnectionAnswer();
    CEarlyConnectionAnswer(const CEarlyConnectionAnswer&) = delete;
    CEarlyConnectionAnswer& operator=(const CEarlyConnectionAnswer&) = delete;

    // The answer if it has come, without waiting for it.
    std::optional<bool> Answer();

private:
    std::future<bool> answer_;
    std::optional<bool> known_;
};

} // namespace brelox
