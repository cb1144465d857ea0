#pragma once

#include "encoding/encoder.h"
#include "model/settings.h"
#include "model/task_list.h"
#include "run/batch_progress.h"
#include "run/scheduler_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brelox {

// Runs the task list once: downloads the input of Network tasks, encodes, and reports every
// status and progress change to the host. Tasks start in list order, up to ConversionsAtOnce of
// them at the same time, each on a thread of its own that starts and ends its own engine (the
// kernel ends an engine with the thread that started it). The owner keeps the list, the
// encoders, the settings and the host alive and unchanged while a run is active; the destructor
// stops a run and waits for it, so the owner destroys the scheduler before them.
class CScheduler {
public:
    // Makes an encoder for a task that runs beside others; the one given to the constructor
    // serves the first.
    using EncoderFactory = std::function<std::unique_ptr<CEncoder>()>;

    CScheduler(TaskList& tasks, CEncoder& encoder, const Settings& settings, ISchedulerHost& host,
               EncoderFactory moreEncoders = {});
    ~CScheduler();
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // Starts a run; false while one is active.
    bool Start();
    // How many tasks may run at once, from the next task that starts on (also during a run);
    // kept between 1 and MaxConversionsAtOnce(), and 1 without a factory of more encoders.
    void SetConversionsAtOnce(int count);
    int ConversionsAtOnce() const;
    // Asks every running task to stop; the host's StopDone answers once, with the id returned
    // here, when all of them have ended. Without an active run it does nothing and returns
    // kNoStopRequest. A request made before the answer replaces the earlier one: only the newest
    // is answered.
    StopRequestId RequestStop();
    // Suspends (true) or resumes (false) the engine of the task at `row`, which keeps its status
    // "Encoding" all the while; the host's SetRowPaused tells when it has happened. False when
    // that task is not being encoded. Stopping works on a paused task as on any other.
    bool RequestPause(std::size_t row, bool pause);
    // The same for the first task being encoded, in list order.
    bool RequestPause(bool pause);
    // Whether the task at `row` is being encoded and paused, or has been asked to pause.
    bool IsPauseRequested(std::size_t row) const;
    // The same for the first task being encoded.
    bool IsPauseRequested() const;
    bool IsRunning() const;
    // Waits for the last run to end.
    void Wait();

private:
    enum class Step { Next, EndRun };
    struct Slot;
    // What one task's thread works with.
    struct TaskRun {
        std::size_t row;
        Slot& slot;
        CEncoder& encoder;
        ISchedulerHost& host;
    };

    void Run();
    // Starts tasks in list order while there is room; false once the run must end early.
    void StartDueTasks();
    // Waits until a task may start, reporting the batch meanwhile; false when none may.
    bool WaitForRoom();
    void WaitForRunningTasks();
    void StartTask(std::size_t row);
    void RunTask(Slot& slot);
    // Joins the threads of the tasks that have ended; the caller holds the lock.
    void JoinEndedTasks(std::unique_lock<std::mutex>& lock);
    void ReportBatch();
    CEncoder& TakeEncoder();

    Step HandleTask(TaskRun& run);
    // Downloads the input unless that is done, then encodes it.
    Step HandleNetworkTask(TaskRun& run);
    Step Encode(TaskRun& run);
    // Polls the encoder until its run ends or a stop request comes.
    Step FollowEncoding(TaskRun& run);
    // Suspends or resumes the engine when the request differs from `paused`; the new state.
    bool FollowPauseRequest(TaskRun& run, bool paused);
    // Tells the record and the host that the engine of the task was suspended or resumed.
    void ReportPaused(TaskRun& run, bool paused);
    void SetEncoding(Slot& slot, bool encoding);
    void SettleEncoding(TaskRun& run, bool outputExisted);
    Step Download(TaskRun& run);
    // Sets the status (and the reason of a failure) in the record, the row and the progress text.
    void SetStatus(TaskRun& run, TaskStatus status, const std::string& reason = {});
    bool StopRequested() const;
    void EndRun(bool everyTaskHandled);
    const Slot* FirstEncodingSlot() const;

    TaskList& tasks_;
    CEncoder& encoder_;
    const Settings& settings_;
    ISchedulerHost& host_;
    EncoderFactory moreEncoders_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    bool ending_ = false; // every task has ended: no stop request is looked for any more
    StopRequestId lastStopRequest_ = kNoStopRequest;
    StopRequestId pendingStop_ = kNoStopRequest; // answered when every task has ended
    bool stopping_ = false;
    bool endEarly_ = false;     // a task ended the run (the proxy refused): no more tasks start
    bool batchChanged_ = false; // a task's progress moved: the batch is shown anew
    int conversionsAtOnce_ = 1;
    std::list<Slot> slots_;
    std::vector<std::unique_ptr<CEncoder>> madeEncoders_;
    std::vector<CEncoder*> freeEncoders_;
    RunSummary summary_;
    std::thread worker_;

    // Once more than one task may run at once, the bar shows the whole batch.
    std::atomic<bool> batchShown_ = false;
    CBatchProgress batch_;
    std::chrono::steady_clock::time_point runStart_;
    std::string shownBatchText_;
    int shownBatchPosition_ = -1;
};

} // namespace brelox
