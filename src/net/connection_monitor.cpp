#include "net/connection_monitor.h"

#include <utility>

namespace brelox {

CConnectionMonitor::CConnectionMonitor(IConnectivityProbe& probe,
                                       std::chrono::milliseconds interval,
                                       std::function<void()> lost)
    : probe_(probe), interval_(interval), lost_(std::move(lost)) {}

CConnectionMonitor::~CConnectionMonitor() {
    Stop();
}

bool CConnectionMonitor::Start() {
    std::lock_guard lock(mutex_);
    if (started_) {
        return false;
    }
    started_ = true;
    thread_ = std::thread(&CConnectionMonitor::Watch, this);
    return true;
}

void CConnectionMonitor::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The report may stop the monitor from its own thread; that thread is ending anyway.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void CConnectionMonitor::Watch() {
    int misses = 0;
    while (WaitInterval()) {
        misses = probe_.IsConnected() ? 0 : misses + 1;
        if (misses == kMissesToLose) {
            Report();
            return;
        }
    }
}

void CConnectionMonitor::Report() {
    {
        // A stop that came during the question wins: its caller listens no more.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
    }
    lost_();
}

bool CConnectionMonitor::WaitInterval() {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, interval_, [this] { return stopping_; });
}

} // namespace brelox
