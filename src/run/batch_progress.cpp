/*
 * Formats a batch's progress line and keeps a mutex-guarded tally of how far a run's tasks have
 * come together. Each task's CTaskReporter passes its reports straight to the host until
 * `batchShown` is set. After that it turns the task's bar position into a row percentage and a
 * fraction stored in CBatchProgress, then calls `changed`. Get adds finished tasks to running
 * fractions under the same lock that Reset, SetFraction and TaskEnded take, so a snapshot never
 * sees half an update.
 */
#include "run/batch_progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace brelox {
namespace {

// Before this much has passed and been done, a guess of the time left says nothing.
constexpr double kShortestBasisSeconds = 1.0;
constexpr double kSmallestBasisShare = 0.001;
constexpr double kWholeTask = 1.0;
constexpr double kDownloadShare = 0.5;

std::string ClockText(long long seconds) {
    char text[32];
    if (seconds >= 3600) {
        // From one hour up the hours are unpadded, e.g. 3725 s gives "1:02:05"; below that 125 s
        // gives "02:05".
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    }
    return text;
}

} // namespace

std::string BatchProgressText(std::size_t finished, std::size_t total, double share,
                              double elapsedSeconds) {
    std::string text = std::to_string(finished) + " of " + std::to_string(total) + " done";
    // The share guard also keeps the division below away from zero; a finished batch shows no time
    // left.
    if (finished < total && share >= kSmallestBasisShare &&
        elapsedSeconds >= kShortestBasisSeconds) {
        // The time left is the elapsed time scaled by the share still to do, e.g. 40 s at share
        // 0.25 gives 40 * 0.75 / 0.25 = 120 s, shown as "02:00 left".
        const double left = elapsedSeconds * (1 - share) / share;
        text += ", " + ClockText(static_cast<long long>(left + 0.5)) + " left";
    }
    // The colon ends the text whether or not a time left was added.
    return text + ':';
}

void CBatchProgress::Reset(std::size_t total) {
    std::lock_guard lock(mutex_);
    total_ = total;
    finished_ = 0;
    running_.clear();
}

void CBatchProgress::SetFraction(std::size_t row, double fraction) {
    std::lock_guard lock(mutex_);
    // A repeated row overwrites its earlier fraction, and out-of-range fractions are held to 0..1.
    running_[row] = std::clamp(fraction, 0.0, kWholeTask);
}

void CBatchProgress::TaskEnded(std::size_t row) {
    std::lock_guard lock(mutex_);
    // Erasing a row that never reported a fraction does nothing, but the task still counts as
    // finished.
    running_.erase(row);
    ++finished_;
}

CBatchProgress::Snapshot CBatchProgress::Get() const {
    std::lock_guard lock(mutex_);
    Snapshot snapshot{finished_, total_, 0};
    // With no total the share stays 0 instead of dividing by zero.
    if (total_ > 0) {
        double done = static_cast<double>(finished_);
        for (const auto& [row, fraction] : running_) {
            done += fraction;
        }
        // E.g. total 4, one finished, two running at 0.5 each gives 2 / 4 = 0.5; the cap keeps the
        // share at 1 if the counts overrun the total.
        snapshot.share = std::min(done / static_cast<double>(total_), kWholeTask);
    }
    return snapshot;
}

CTaskReporter::CTaskReporter(ISchedulerHost& host, std::size_t row,
                             const std::atomic<bool>& batchShown, CBatchProgress& batch,
                             std::function<void()> changed, std::function<void()> begun)
    : host_(host), batchShown_(batchShown), batch_(batch), changed_(std::move(changed)),
      begun_(std::move(begun)), row_(row) {}

void CTaskReporter::SetRowStatus(std::size_t row, TaskStatus status, const std::string& reason) {
    // Once a Downloading status is seen it stays set, while `encoding_` follows only the latest
    // status.
    downloaded_ = downloaded_ || status == status::kDownloading;
    encoding_ = status == status::kEncoding;
    host_.SetRowStatus(row, status, reason);
    if (begun_) {
        // The callback is cleared before it runs, so it runs only on the first status.
        std::exchange(begun_, nullptr)();
    }
}

void CTaskReporter::SetRowPaused(std::size_t row, bool paused) {
    host_.SetRowPaused(row, paused);
}

void CTaskReporter::SetProgressText(const std::string& text) {
    if (!batchShown_) {
        host_.SetProgressText(text);
    }
}

void CTaskReporter::SetProgressPosition(int position) {
    if (!batchShown_) {
        host_.SetProgressPosition(position);
        return;
    }
    // The row this reporter was built for is used here, not a row passed in.
    host_.SetRowProgress(row_, position);
    const double step = position / 100.0;
    double fraction = step;
    // With a download, each half of the task takes half the batch fraction: position 40 gives 0.2
    // while downloading and 0.5 + 0.5 * 0.4 = 0.7 while encoding; without one it gives 0.4.
    if (downloaded_) {
        fraction = encoding_ ? kDownloadShare + (kWholeTask - kDownloadShare) * step
                             : kDownloadShare * step;
    }
    batch_.SetFraction(row_, fraction);
    changed_();
}

void CTaskReporter::ShowPercent(bool show) {
    if (!batchShown_) {
        host_.ShowPercent(show);
    }
}

} // namespace brelox
