#pragma once

#include "model/task_list.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace brelox {

// Names one stop request of a scheduler, so that an answer can be matched to the request it
// answers; counted up from 1, and kNoStopRequest (false as a flag) stands for none.
using StopRequestId = std::uint64_t;
inline constexpr StopRequestId kNoStopRequest = 0;

// What a run that handled every task it found due leaves behind (not a stopped run).
struct RunSummary {
    std::size_t converted = 0; // ended "Done"
    std::size_t failed = 0;    // ended otherwise: "Error", or a download that failed
    // More than one task could run at once: the batch was shown as a whole.
    bool parallel = false;
};

// What a run reports, called on the worker threads: with several tasks at once, from several
// threads, each row's reports always from one thread at a time. The window's side forwards each
// call to the window thread without waiting; a test records them.
class ISchedulerHost {
public:
    virtual ~ISchedulerHost() = default;
    // The task at `row` has a new status, and `reason` says why it failed (empty when it has
    // not). The task record already holds both.
    virtual void SetRowStatus(std::size_t row, TaskStatus status, const std::string& reason) = 0;
    // The engine of row `row` was suspended (true) or runs again (false); the record already
    // says so. Only shown: the task keeps its status "Encoding". Every pause ends with a false
    // before the row's next status.
    virtual void SetRowPaused(std::size_t row, bool paused) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    // 0 to 100.
    virtual void SetProgressPosition(int position) = 0;
    virtual void ShowPercent(bool show) = 0;
    // Only while several tasks run at once: the percentage of the step (download or encoding)
    // that the task at `row` is in, 0 to 100; the progress text and position then show the
    // whole batch, not one task.
    virtual void SetRowProgress(std::size_t /*row*/, int /*percent*/) {}
    // Right before RunEnded, when the run handled every task it found due.
    virtual void AllTasksHandled(const RunSummary& /*summary*/) {}
    // The run is over: the actions may be enabled again.
    virtual void RunEnded() = 0;
    // Answers the stop request `request`: the waiting dialog that waits for it may close.
    virtual void StopDone(StopRequestId request) = 0;
};

// Sets the status of the task at `row`, with the reason of a failure, in its record and its row.
inline void SetTaskStatus(TaskList& tasks, ISchedulerHost& host, std::size_t row, TaskStatus status,
                          const std::string& reason = {}) {
    tasks.SetStatus(row, status, reason);
    host.SetRowStatus(row, status, reason);
}

// The progress text while a task is handled: "clip.mp4:Encoding:", figures appended when given.
inline std::string ProgressText(const Task& task, TaskStatus status,
                                const std::string& figures = {}) {
    std::string text = FileNameOf(task.outputPath) + ':' + StatusText(status) + ':';
    if (!figures.empty()) {
        text += figures + ':';
    }
    return text;
}

} // namespace brelox
