#pragma once

#include "run/scheduler.h"
#include "run/scheduler_host.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace brelox::testing {

// Records what a run reports, as lines such as "row 1 Encoding", "text clip.mp4:Done:",
// "position 100", "percent on", "ended", "stop done", "row 0 paused", "row 0 resumed"; the reason
// of each row's last status is kept apart.
class RecordingHost : public ISchedulerHost {
public:
    void SetRowStatus(std::size_t row, TaskStatus status, const std::string& reason) override {
        {
            std::lock_guard lock(mutex_);
            reasons_[row] = reason;
        }
        Add("row " + std::to_string(row) + " " + StatusText(status));
    }
    // The reason reported with the last status of `row`.
    std::string Reason(std::size_t row) const {
        std::lock_guard lock(mutex_);
        const auto found = reasons_.find(row);
        return found == reasons_.end() ? std::string() : found->second;
    }
    void SetRowPaused(std::size_t row, bool paused) override {
        Add("row " + std::to_string(row) + (paused ? " paused" : " resumed"));
    }
    void SetProgressText(const std::string& text) override { Add("text " + text); }
    void SetProgressPosition(int position) override { Add("position " + std::to_string(position)); }
    void ShowPercent(bool show) override { Add(show ? "percent on" : "percent off"); }
    // Only while tasks run side by side: "row 1 at 40".
    void SetRowProgress(std::size_t row, int percent) override {
        Add("row " + std::to_string(row) + " at " + std::to_string(percent));
    }
    // Kept apart from the events, which a run one task at a time reports as it always did.
    void AllTasksHandled(const RunSummary& summary) override {
        std::lock_guard lock(mutex_);
        summaries_.push_back(summary);
    }
    std::vector<RunSummary> Summaries() const {
        std::lock_guard lock(mutex_);
        return summaries_;
    }
    void RunEnded() override {
        Add("ended");
        if (onRunEnded) {
            onRunEnded();
        }
    }
    void StopDone(StopRequestId request) override {
        {
            std::lock_guard lock(mutex_);
            stopAnswers_.push_back(request);
        }
        Add("stop done");
    }
    // The requests the "stop done" events answered, in order.
    std::vector<StopRequestId> StopAnswers() const {
        std::lock_guard lock(mutex_);
        return stopAnswers_;
    }

    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
        stopAnswers_.clear();
        summaries_.clear();
    }
    bool Has(const std::string& event) const {
        std::lock_guard lock(mutex_);
        return HasLocked(event);
    }
    // Waits until `event` has been reported; false when it did not come in time.
    bool WaitFor(const std::string& event,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return HasLocked(event); });
    }

    // Called on the worker thread with every event, after it is recorded: a test acts at an
    // exact point of the run.
    std::function<void(const std::string&)> onEvent;
    // Called on the worker thread when the run reports its end.
    std::function<void()> onRunEnded;

private:
    void Add(std::string event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        changed_.notify_all();
        if (onEvent) {
            onEvent(event);
        }
    }
    bool HasLocked(const std::string& event) const {
        for (const auto& e : events_) {
            if (e == event) {
                return true;
            }
        }
        return false;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::map<std::size_t, std::string> reasons_;
    std::vector<StopRequestId> stopAnswers_;
    std::vector<RunSummary> summaries_;
};

// Starts a run and waits for its end; false when it did not start or did not end in time.
inline bool RunToEnd(CScheduler& scheduler, RecordingHost& host) {
    host.Clear();
    if (!scheduler.Start()) {
        return false;
    }
    const bool ended = host.WaitFor("ended");
    scheduler.Wait();
    return ended;
}

} // namespace brelox::testing
