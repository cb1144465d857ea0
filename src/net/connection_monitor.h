#pragma once

#include "net/connectivity.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace brelox {

// Watches the connection for as long as the program runs: every interval it asks the probe, and
// when the answer is "not connected" at kMissesToLose questions in a row it calls `lost` once, on
// its own thread, and ends. The program ends on that report, so a blip of a moment (a network
// manager renewing a lease, a cable jiggled) must not count: a drop that is over by the next
// question goes unnoticed. The probe must outlive the monitor; `lost` must not destroy the
// monitor.
class CConnectionMonitor {
public:
    static constexpr std::chrono::milliseconds kInterval{2000};
    static constexpr int kMissesToLose = 2;

    CConnectionMonitor(IConnectivityProbe& probe, std::chrono::milliseconds interval,
                       std::function<void()> lost);
    // Stops and joins.
    ~CConnectionMonitor();
    CConnectionMonitor(const CConnectionMonitor&) = delete;
    CConnectionMonitor& operator=(const CConnectionMonitor&) = delete;

    // Starts watching; the first question comes one interval later. A monitor watches once:
    // false when it was started before.
    bool Start();
    // Ends the wait at once and joins; no report comes after it returns (unless it is called from
    // `lost` itself, which is already the report).
    void Stop();

private:
    void Watch();
    // Waits one interval; false when stopped meanwhile.
    bool WaitInterval();
    void Report();

    IConnectivityProbe& probe_;
    const std::chrono::milliseconds interval_;
    const std::function<void()> lost_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool started_ = false;
    std::thread thread_;
};

} // namespace brelox
