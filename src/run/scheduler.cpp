#include "run/scheduler.h"

#include "model/utf8_path.h"
#include "net/local_file.h"
#include "run/download_step.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace brelox {
namespace {

// "01:23:45": how far an encoding of unknown length has come.
std::string ElapsedText(std::uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

// Links count as what they are, not as what they point at.
std::filesystem::file_type TypeAt(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(Utf8Path(path), ignored).type();
}

bool IsOneOf(TaskStatus status, std::initializer_list<TaskStatus> statuses) {
    for (const TaskStatus candidate : statuses) {
        if (status == candidate) {
            return true;
        }
    }
    return false;
}

} // namespace

CScheduler::CScheduler(TaskList& tasks, CEncoder& encoder, const Settings& settings,
                       ISchedulerHost& host)
    : tasks_(tasks), encoder_(encoder), settings_(settings), host_(host) {}

CScheduler::~CScheduler() {
    RequestStop();
    Wait();
}

bool CScheduler::Start() {
    {
        std::lock_guard lock(mutex_);
        if (running_ && !ending_) {
            return false;
        }
    }
    Wait(); // a run that is ending takes a moment to leave its thread
    std::lock_guard lock(mutex_);
    running_ = true;
    ending_ = false;
    pendingStop_ = kNoStopRequest;
    takenStop_ = kNoStopRequest;
    worker_ = std::thread(&CScheduler::Run, this);
    return true;
}

StopRequestId CScheduler::RequestStop() {
    bool answerNow = false;
    StopRequestId request = kNoStopRequest;
    {
        std::lock_guard lock(mutex_);
        if (!running_) {
            return kNoStopRequest;
        }
        request = ++lastStopRequest_;
        // Past its last task the worker looks for no request any more: answer it here, so
        // that nobody waits for an answer that would never come.
        answerNow = ending_;
        if (!ending_) {
            pendingStop_ = request;
        }
    }
    if (answerNow) {
        host_.StopDone(request);
    } else {
        encoder_.Interrupt();
    }
    return request;
}

bool CScheduler::RequestPause(bool pause) {
    {
        std::lock_guard lock(mutex_);
        if (!encoding_) {
            return false;
        }
        pauseRequested_ = pause;
    }
    encoder_.Interrupt();
    return true;
}

bool CScheduler::IsPauseRequested() const {
    std::lock_guard lock(mutex_);
    return encoding_ && pauseRequested_;
}

bool CScheduler::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CScheduler::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool CScheduler::TakeStopRequest() {
    std::lock_guard lock(mutex_);
    if (pendingStop_ == kNoStopRequest) {
        return false;
    }
    takenStop_ = std::exchange(pendingStop_, kNoStopRequest);
    return true;
}

void CScheduler::Run() {
    host_.ShowPercent(true);
    // The count is read anew before every task.
    for (std::size_t row = 0; row < tasks_.Count(); ++row) {
        if (HandleTask(row) == Step::EndRun) {
            break;
        }
    }
    EndRun();
}

void CScheduler::EndRun() {
    StopRequestId pending = kNoStopRequest;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        pending = std::exchange(pendingStop_, kNoStopRequest);
    }
    host_.RunEnded();
    if (pending != kNoStopRequest) {
        host_.StopDone(pending);
    }
    std::lock_guard lock(mutex_);
    running_ = false;
}

CScheduler::Step CScheduler::HandleTask(std::size_t row) {
    const Task& task = tasks_.At(row);
    const TaskStatus current = task.status.Get();
    switch (task.type) {
    case TaskType::kLocal:
        if (IsOneOf(current, {status::kQueued, status::kEncoding, status::kEncodingStopped})) {
            return Encode(row);
        }
        return Step::Next;
    case TaskType::kNetwork:
        return HandleNetworkTask(row);
    }
    return Step::Next;
}

CScheduler::Step CScheduler::HandleNetworkTask(std::size_t row) {
    const Task& task = tasks_.At(row);
    if (IsOneOf(task.status.Get(),
                {status::kQueued, status::kDownloading, status::kDownloadingStopped}) &&
        Download(row) == Step::EndRun) {
        return Step::EndRun;
    }
    if (!IsOneOf(task.status.Get(), {status::kEncoding, status::kEncodingStopped})) {
        return Step::Next;
    }
    if (Encode(row) == Step::EndRun) {
        return Step::EndRun; // a stopped encoding keeps its input for the next Start
    }
    // Only the file the download created, and only while its name still leads to it.
    Task& done = tasks_.At(row);
    if (settings_.DelDownloadedFile != 0 && done.downloadedFile &&
        RemoveOwnFile(done.sourcePath, *done.downloadedFile)) {
        done.downloadedFile.reset();
    }
    return Step::Next;
}

CScheduler::Step CScheduler::Encode(std::size_t row) {
    const Task& task = tasks_.At(row);
    SetStatus(row, status::kEncoding);
    host_.SetProgressPosition(0);
    // Only a file this run makes itself may be cleared away after a failure.
    const bool outputExisted = TypeAt(task.outputPath) != std::filesystem::file_type::not_found;
    if (task.engineLog) {
        task.engineLog->Clear();
    }
    encoder_.SetLog(task.engineLog);
    encoder_.Prepare(false);
    encoder_.Start(task.commandLine); // a tool that cannot start ends its first poll at once

    const Step step = FollowEncoding(row);
    if (step == Step::Next) {
        SettleEncoding(row, outputExisted);
    }
    encoder_.Finish();
    encoder_.SetLog(nullptr);
    return step;
}

// A paused engine prints nothing and does not end: the polls go on, each one short, and only the
// engine's exit or a stop ends the loop.
CScheduler::Step CScheduler::FollowEncoding(std::size_t row) {
    const Task& task = tasks_.At(row);
    bool countingTime = false; // the length is unknown: the text shows the time converted so far
    std::uint32_t shownTime = 0;
    bool paused = false;
    SetEncoding(true);
    for (int last = 0; last >= 0;) {
        if (TakeStopRequest()) {
            // Finish kills the engine, suspended or not.
            SetEncoding(false);
            if (paused) {
                ReportPaused(row, false);
            }
            RestorePercent(countingTime);
            Stopped(row, status::kEncodingStopped);
            return Step::EndRun;
        }
        paused = FollowPauseRequest(row, paused);
        last = encoder_.Poll();
        if (last > 0) {
            host_.SetProgressPosition(last);
        }
        if (last >= 0 && !encoder_.KnowsDuration() && encoder_.timeSeconds != shownTime) {
            if (!countingTime) {
                host_.ShowPercent(false);
                countingTime = true;
            }
            shownTime = encoder_.timeSeconds;
            host_.SetProgressText(ProgressText(task, status::kEncoding, ElapsedText(shownTime)));
        }
    }
    // Only an engine that was ended from outside gets here while paused.
    SetEncoding(false);
    if (paused) {
        ReportPaused(row, false);
    }
    RestorePercent(countingTime);
    return Step::Next;
}

bool CScheduler::FollowPauseRequest(std::size_t row, bool paused) {
    bool wanted = false;
    {
        std::lock_guard lock(mutex_);
        wanted = pauseRequested_;
    }
    if (wanted == paused) {
        return paused;
    }
    // An engine that has just ended cannot be suspended; the next poll sees its end.
    if (!encoder_.SetRunning(!wanted) && wanted) {
        return paused;
    }
    ReportPaused(row, wanted);
    return wanted;
}

void CScheduler::ReportPaused(std::size_t row, bool paused) {
    tasks_.SetPaused(row, paused);
    host_.SetRowPaused(row, paused);
}

void CScheduler::SetEncoding(bool encoding) {
    std::lock_guard lock(mutex_);
    encoding_ = encoding;
    pauseRequested_ = false;
}

void CScheduler::RestorePercent(bool countingTime) {
    if (countingTime) {
        host_.ShowPercent(true);
    }
}

// Only the engine's own word counts: it exited with status 0, or the task failed, whatever
// percentage it showed on the way.
void CScheduler::SettleEncoding(std::size_t row, bool outputExisted) {
    if (encoder_.RunSucceeded()) {
        SetStatus(row, status::kDone);
        host_.SetProgressPosition(100);
        return;
    }
    // A partial output is of no use, and on a full disk it keeps the disk full.
    const std::string& output = tasks_.At(row).outputPath;
    if (!outputExisted && TypeAt(output) == std::filesystem::file_type::regular) {
        std::error_code ignored;
        std::filesystem::remove(Utf8Path(output), ignored);
    }
    SetStatus(row, status::kError, encoder_.RunFailureReason());
}

CScheduler::Step CScheduler::Download(std::size_t row) {
    const auto result =
        DownloadTaskInput(tasks_, row, settings_, host_, [this] { return TakeStopRequest(); });
    switch (result.outcome) {
    case DownloadOutcome::Completed:
        return Step::Next;
    case DownloadOutcome::NetworkFailure:
    case DownloadOutcome::NotHttp:
    case DownloadOutcome::HttpError:
        // Still "Downloading": the next Start tries again.
        SetTaskStatus(tasks_, host_, row, status::kDownloading, result.reason);
        return Step::Next;
    case DownloadOutcome::LocalFileError:
    case DownloadOutcome::HttpRefused:
        SetStatus(row, status::kError, result.reason);
        return Step::Next;
    case DownloadOutcome::ProxyRefused:
        SetStatus(row, status::kError, result.reason);
        return Step::EndRun;
    case DownloadOutcome::Stopped:
        Stopped(row, status::kDownloadingStopped);
        return Step::EndRun;
    }
    return Step::Next;
}

void CScheduler::Stopped(std::size_t row, TaskStatus stoppedStatus) {
    SetStatus(row, stoppedStatus);
    StopRequestId request = kNoStopRequest;
    {
        std::lock_guard lock(mutex_);
        request = takenStop_;
    }
    host_.StopDone(request);
}

void CScheduler::SetStatus(std::size_t row, TaskStatus status, const std::string& reason) {
    SetTaskStatus(tasks_, host_, row, status, reason);
    host_.SetProgressText(ProgressText(tasks_.At(row), status));
}

} // namespace brelox
