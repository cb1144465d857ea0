#pragma once

#include "model/settings.h"
#include "model/task_list.h"
#include "net/http_download.h"
#include "run/scheduler_host.h"

#include <functional>

namespace brelox {

// Downloads the input of the Network task at `row` and reports it as a run does: status
// "Downloading", the progress text "name:Downloading::<KB>KB:<speed>k/s:" and the bar. On
// completion the record (not yet the row) says "Encoding". The other outcomes leave the status
// for the caller to settle. `stopRequested` is asked between blocks and while the server is silent.
// The download writes only a file it creates itself, or the one the task created in an earlier
// attempt (task.downloadedFile); when something else stands at the task's download name, the task
// moves to a fresh name beside it (sourcePath and commandLine change). The task's own partial file
// is continued where the server still serves the same file (task.downloadValidator, which the
// download keeps up to date), and started again from its first byte otherwise.
DownloadResult DownloadTaskInput(TaskList& tasks, std::size_t row, const Settings& settings,
                                 ISchedulerHost& host, const std::function<bool()>& stopRequested);

// True when `path` is no name for a new download: a listed task reads or writes it, or something
// (a file, a folder, a link, even a dangling one) stands there.
bool DownloadNameTaken(const TaskList& tasks, const std::string& path);

// The transfer figures of the progress text: ":<KB>KB:<speed>k/s".
std::string TransferFigures(const DownloadProgress& progress);

} // namespace brelox
