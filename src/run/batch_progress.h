#pragma once

#include "run/scheduler_host.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace brelox {

// "3 of 8 done, 01:20 left:": how far a batch has come, `share` (0 to 1) of its work done after
// `elapsedSeconds`. The time left is guessed from the pace so far, once there is some.
std::string BatchProgressText(std::size_t finished, std::size_t total, double share,
                              double elapsedSeconds);

// How far the tasks of a run have come together: the finished ones, and the running ones'
// fractions. Updated by the tasks' threads, read by the run's.
class CBatchProgress {
public:
    struct Snapshot {
        std::size_t finished = 0;
        std::size_t total = 0;
        double share = 0; // 0 to 1
    };

    void Reset(std::size_t total);
    // The running task at `row` has done `fraction` (0 to 1) of its work.
    void SetFraction(std::size_t row, double fraction);
    void TaskEnded(std::size_t row);
    Snapshot Get() const;

private:
    mutable std::mutex mutex_;
    std::size_t total_ = 0;
    std::size_t finished_ = 0;
    std::map<std::size_t, double> running_;
};

// What one task of a run reports. One after the other, everything goes to the run's host as it
// comes. Once tasks run side by side, the bar shows the whole batch: a task's progress texts and
// percentage switches are kept back, and its position becomes the percentage of its row and its
// part of the batch; `changed` then tells the run to show the batch again.
class CTaskReporter : public ISchedulerHost {
public:
    // `begun` is called once, after the task's first status has been reported.
    CTaskReporter(ISchedulerHost& host, std::size_t row, const std::atomic<bool>& batchShown,
                  CBatchProgress& batch, std::function<void()> changed,
                  std::function<void()> begun);

    void SetRowStatus(std::size_t row, TaskStatus status, const std::string& reason) override;
    void SetRowPaused(std::size_t row, bool paused) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void ShowPercent(bool show) override;
    void RunEnded() override {}
    void StopDone(StopRequestId) override {}

private:
    ISchedulerHost& host_;
    const std::atomic<bool>& batchShown_;
    CBatchProgress& batch_;
    std::function<void()> changed_;
    std::function<void()> begun_;
    std::size_t row_ = 0;
    // The task's work is a download and then an encoding, half and half, or an encoding alone.
    bool downloaded_ = false;
    bool encoding_ = false;
};

} // namespace brelox
