#pragma once

#include "encoding/encoder.h"
#include "model/settings.h"
#include "model/task_list.h"
#include "run/scheduler_host.h"

#include <mutex>
#include <thread>

namespace brelox {

// Runs the task list once on a worker thread: downloads the input of Network tasks, encodes, and
// reports every status and progress change to the host. The owner keeps the list, the encoder,
// the settings and the host alive and unchanged while a run is active; the destructor stops a
// run and waits for its worker, so the owner destroys the scheduler before them.
class CScheduler {
public:
    CScheduler(TaskList& tasks, CEncoder& encoder, const Settings& settings, ISchedulerHost& host);
    ~CScheduler();
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // Starts a run; false while one is active.
    bool Start();
    // Asks the current task to stop; the host's StopDone answers it with the id returned here.
    // Without an active run it does nothing and returns kNoStopRequest. A request made before
    // the worker took the previous one replaces it: only the newer one is answered.
    StopRequestId RequestStop();
    // Suspends (true) or resumes (false) the engine of the task being encoded, which keeps its
    // status "Encoding" all the while; the host's SetRowPaused tells when it has happened. False
    // when no task is being encoded. Stopping works on a paused task as on any other.
    bool RequestPause(bool pause);
    // Whether the task being encoded is paused, or has been asked to pause.
    bool IsPauseRequested() const;
    bool IsRunning() const;
    // Waits for the worker of the last run to end.
    void Wait();

private:
    enum class Step { Next, EndRun };

    void Run();
    Step HandleTask(std::size_t row);
    // Downloads the input unless that is done, then encodes it.
    Step HandleNetworkTask(std::size_t row);
    Step Encode(std::size_t row);
    // Polls the encoder until its run ends or a stop request comes.
    Step FollowEncoding(std::size_t row);
    // Suspends or resumes the engine when the request differs from `paused`; the new state.
    bool FollowPauseRequest(std::size_t row, bool paused);
    // Tells the record and the host that the engine of `row` was suspended or resumed.
    void ReportPaused(std::size_t row, bool paused);
    void SetEncoding(bool encoding);
    void SettleEncoding(std::size_t row, bool outputExisted);
    void RestorePercent(bool countingTime);
    Step Download(std::size_t row);
    // Marks the task stopped and answers the stop request.
    void Stopped(std::size_t row, TaskStatus stoppedStatus);
    // Sets the status (and the reason of a failure) in the record, the row and the progress text.
    void SetStatus(std::size_t row, TaskStatus status, const std::string& reason = {});
    // True when a stop was requested; the request is then the one the next StopDone answers.
    bool TakeStopRequest();
    void EndRun();

    TaskList& tasks_;
    CEncoder& encoder_;
    const Settings& settings_;
    ISchedulerHost& host_;

    mutable std::mutex mutex_;
    bool running_ = false;
    bool ending_ = false; // past the last task: no stop request is looked for any more
    StopRequestId lastStopRequest_ = kNoStopRequest;
    StopRequestId pendingStop_ = kNoStopRequest; // requested, not yet seen by the worker
    StopRequestId takenStop_ = kNoStopRequest;   // seen by the worker, answered when it stops
    bool encoding_ = false; // the worker follows an engine and looks for pause requests
    bool pauseRequested_ = false;
    std::thread worker_;
};

} // namespace brelox
