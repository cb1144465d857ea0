#include "run/download_step.h"

#include <algorithm>
#include <cstdio>

namespace brelox {
namespace {

constexpr int kFullBar = 100;

class TaskDownloadListener : public IDownloadListener {
public:
    TaskDownloadListener(const Task& task, ISchedulerHost& host,
                         const std::function<bool()>& stopRequested)
        : task_(task), host_(host), stopRequested_(stopRequested) {}

    bool StopRequested() override { return stopRequested_(); }

    void OnProgress(const DownloadProgress& progress) override {
        host_.SetProgressText(ProgressText(task_, status::kDownloading, TransferFigures(progress)));
        // Without an announced length the percentage passes 100 at once: the bar is full.
        host_.SetProgressPosition(
            static_cast<int>(std::min<std::uint64_t>(progress.percent, kFullBar)));
    }

private:
    const Task& task_;
    ISchedulerHost& host_;
    const std::function<bool()>& stopRequested_;
};

} // namespace

std::string TransferFigures(const DownloadProgress& progress) {
    char figures[64];
    std::snprintf(figures, sizeof figures, ":%lluKB:%lluk/s",
                  static_cast<unsigned long long>(progress.lengthPlusOne / 1024),
                  static_cast<unsigned long long>(progress.speedKBps));
    return figures;
}

DownloadResult DownloadTaskInput(TaskList& tasks, std::size_t row, const Settings& settings,
                                 ISchedulerHost& host, const std::function<bool()>& stopRequested) {
    const Task& task = tasks.At(row);
    SetTaskStatus(tasks, host, row, status::kDownloading);
    host.SetProgressText(ProgressText(task, status::kDownloading));
    host.SetProgressPosition(0);

    TaskDownloadListener listener(task, host, stopRequested);
    DownloadResult result = DownloadFile(HttpSessionOptions::FromSettings(settings), task.sourceUrl,
                                         task.sourcePath, listener);
    if (result.outcome == DownloadOutcome::Completed) {
        host.SetProgressPosition(kFullBar);
        // The row changes when the encoding starts, right after this.
        tasks.SetStatus(row, status::kEncoding);
    }
    return result;
}

} // namespace brelox
