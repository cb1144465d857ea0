#include "run/download_step.h"

#include "encoding/argument_quoting.h"
#include "encoding/command_line.h"
#include "model/utf8_path.h"
#include "run/download_file_name.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace brelox {
namespace {

constexpr int kFullBar = 100;
// Names taken by someone else between the look and the creation, before the task gives up.
constexpr int kFreshNameAttempts = 100;

// The engine reads the task's input under its new name.
void MoveTaskInput(Task& task, const std::string& path) {
    const std::vector<std::string> arguments = SplitCommandLine(task.commandLine);
    task.sourcePath = path;
    if (!arguments.empty()) {
        BuildCommandLineWithEngine(task, arguments.front());
    }
}

// Something else took the download's name since the task was added (a user's file, a link): it is
// left alone, and the task downloads under a fresh name in the same folder.
bool CreateUnderFreshName(TaskList& tasks, std::size_t row, CLocalFile& file) {
    const auto names = tasks.LockNames();
    Task& task = tasks.At(row);
    const std::string folder = Utf8Text(Utf8Path(task.sourcePath).parent_path());
    // The name the task was given, which may be the server's own rather than the address's.
    const std::string name = Utf8Text(Utf8Path(task.sourcePath).filename());
    for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
        const std::string path =
            UniqueDownloadPath(folder, name, [&tasks](const std::string& candidate) {
                return DownloadNameTaken(tasks, candidate);
            });
        if (file.Create(path)) {
            MoveTaskInput(task, path);
            return true;
        }
        if (!file.AlreadyExists()) {
            return false;
        }
    }
    return false;
}

// The task's own file from an earlier attempt, its contents kept; else a new file at the task's
// download name; else a new file under a fresh name. The task keeps the identity of the file it
// created.
bool OpenDownloadFile(TaskList& tasks, std::size_t row, CLocalFile& file) {
    Task& task = tasks.At(row);
    if (task.downloadedFile && file.Reopen(task.sourcePath, *task.downloadedFile)) {
        return true;
    }
    task.downloadedFile.reset();
    task.downloadValidator = {};
    const bool created = file.Create(task.sourcePath) ||
                         (file.AlreadyExists() && CreateUnderFreshName(tasks, row, file));
    if (created) {
        task.downloadedFile = file.Identity();
    }
    return created;
}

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

bool DownloadNameTaken(const TaskList& tasks, const std::string& path) {
    for (std::size_t row = 0; row < tasks.Count(); ++row) {
        if (tasks.At(row).sourcePath == path || tasks.At(row).outputPath == path) {
            return true;
        }
    }
    std::error_code ignored;
    return std::filesystem::symlink_status(Utf8Path(path), ignored).type() !=
           std::filesystem::file_type::not_found;
}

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

    CLocalFile file;
    if (!OpenDownloadFile(tasks, row, file)) {
        return {DownloadOutcome::LocalFileError,
                "cannot create " + file.Path() + ": " + file.LastErrorText()};
    }
    // Only the task's own partial file is ever continued, and only with what its first reply
    // said of the file; anything else starts from the first byte.
    DownloadResume resume{file.SizeAtOpening(), task.downloadValidator};
    if (resume.offset > 0 && resume.validator.Empty()) {
        resume.offset = 0;
        if (!file.Truncate()) {
            return {DownloadOutcome::LocalFileError,
                    "cannot write " + file.Path() + ": " + file.LastErrorText()};
        }
    }
    TaskDownloadListener listener(task, host, stopRequested);
    DownloadResult result = DownloadFile(HttpSessionOptions::FromSettings(settings), task.sourceUrl,
                                         file, listener, resume);
    // A complete file is not continued: a later download starts it again.
    const bool partial = result.outcome != DownloadOutcome::Completed &&
                         result.outcome != DownloadOutcome::LocalFileError;
    tasks.At(row).downloadValidator = partial ? result.validator : DownloadValidator{};
    if (result.outcome == DownloadOutcome::Completed) {
        host.SetProgressPosition(kFullBar);
        // The row changes when the encoding starts, right after this.
        tasks.SetStatus(row, status::kEncoding);
    }
    return result;
}

} // namespace brelox
