#include "run/scheduler.h"

#include "model/utf8_path.h"
#include "net/local_file.h"
#include "run/download_step.h"

#include <algorithm>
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

// Whether a run has anything to do for the task: the walk passes over the others.
bool IsDue(const Task& task) {
    const TaskStatus current = task.status.Get();
    switch (task.type) {
    case TaskType::kLocal:
        return IsOneOf(current, {status::kQueued, status::kEncoding, status::kEncodingStopped});
    case TaskType::kNetwork:
        return IsOneOf(current, {status::kQueued, status::kDownloading, status::kDownloadingStopped,
                                 status::kEncoding, status::kEncodingStopped});
    }
    return false;
}

constexpr int kFullBar = 100;

} // namespace

struct CScheduler::Slot {
    std::size_t row = 0;
    CEncoder* encoder = nullptr;
    // Guarded by the scheduler's lock.
    bool encoding = false; // the task's thread follows its engine and looks for pause requests
    bool pauseRequested = false;
    bool begun = false; // the task's first status has been reported
    bool ended = false;
    std::thread thread;
};

CScheduler::CScheduler(TaskList& tasks, CEncoder& encoder, const Settings& settings,
                       ISchedulerHost& host, EncoderFactory moreEncoders)
    : tasks_(tasks), encoder_(encoder), settings_(settings), host_(host),
      moreEncoders_(std::move(moreEncoders)), freeEncoders_{&encoder} {}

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
    stopping_ = false;
    endEarly_ = false;
    batchChanged_ = false;
    summary_ = {};
    batchShown_ = false;
    worker_ = std::thread(&CScheduler::Run, this);
    return true;
}

void CScheduler::SetConversionsAtOnce(int count) {
    {
        std::lock_guard lock(mutex_);
        const int most = moreEncoders_ ? MaxConversionsAtOnce() : 1;
        conversionsAtOnce_ = std::clamp(count, 1, most);
    }
    changed_.notify_all();
}

int CScheduler::ConversionsAtOnce() const {
    std::lock_guard lock(mutex_);
    return conversionsAtOnce_;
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
        // Once every task has ended nobody looks for a request any more: answer it here, so
        // that nobody waits for an answer that would never come.
        answerNow = ending_;
        if (!ending_) {
            pendingStop_ = request;
            stopping_ = true;
            for (Slot& slot : slots_) {
                slot.encoder->Interrupt();
            }
        }
    }
    if (answerNow) {
        host_.StopDone(request);
    } else {
        changed_.notify_all();
    }
    return request;
}

const CScheduler::Slot* CScheduler::FirstEncodingSlot() const {
    const Slot* first = nullptr;
    for (const Slot& slot : slots_) {
        if (slot.encoding && (first == nullptr || slot.row < first->row)) {
            first = &slot;
        }
    }
    return first;
}

bool CScheduler::RequestPause(std::size_t row, bool pause) {
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_) {
        if (slot.row == row && slot.encoding) {
            slot.pauseRequested = pause;
            slot.encoder->Interrupt();
            return true;
        }
    }
    return false;
}

bool CScheduler::RequestPause(bool pause) {
    std::size_t row = 0;
    {
        std::lock_guard lock(mutex_);
        const Slot* first = FirstEncodingSlot();
        if (first == nullptr) {
            return false;
        }
        row = first->row;
    }
    return RequestPause(row, pause);
}

bool CScheduler::IsPauseRequested(std::size_t row) const {
    std::lock_guard lock(mutex_);
    for (const Slot& slot : slots_) {
        if (slot.row == row && slot.encoding) {
            return slot.pauseRequested;
        }
    }
    return false;
}

bool CScheduler::IsPauseRequested() const {
    std::lock_guard lock(mutex_);
    const Slot* first = FirstEncodingSlot();
    return first != nullptr && first->pauseRequested;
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

bool CScheduler::StopRequested() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void CScheduler::Run() {
    host_.ShowPercent(true);
    std::size_t due = 0;
    for (std::size_t row = 0; row < tasks_.Count(); ++row) {
        due += IsDue(tasks_.At(row)) ? 1 : 0;
    }
    batch_.Reset(due);
    runStart_ = std::chrono::steady_clock::now();
    shownBatchText_.clear();
    shownBatchPosition_ = -1;
    StartDueTasks();
    WaitForRunningTasks();
    ReportBatch();
    bool everyTaskHandled = false;
    {
        std::lock_guard lock(mutex_);
        everyTaskHandled = !stopping_ && !endEarly_;
    }
    EndRun(everyTaskHandled);
}

void CScheduler::StartDueTasks() {
    // The count is read anew before every task.
    for (std::size_t row = 0; row < tasks_.Count(); ++row) {
        if (IsDue(tasks_.At(row))) {
            if (!WaitForRoom()) {
                return;
            }
            StartTask(row);
        }
    }
}

bool CScheduler::WaitForRoom() {
    std::unique_lock lock(mutex_);
    for (;;) {
        JoinEndedTasks(lock);
        if (stopping_ || endEarly_) {
            return false;
        }
        if (slots_.size() < static_cast<std::size_t>(conversionsAtOnce_)) {
            if (conversionsAtOnce_ > 1) {
                batchShown_ = true;
            }
            return true;
        }
        batchChanged_ = false;
        lock.unlock();
        ReportBatch();
        lock.lock();
        changed_.wait(lock, [this] {
            return batchChanged_ || stopping_ || endEarly_ ||
                   slots_.size() < static_cast<std::size_t>(conversionsAtOnce_) ||
                   std::any_of(slots_.begin(), slots_.end(),
                               [](const Slot& slot) { return slot.ended; });
        });
    }
}

void CScheduler::WaitForRunningTasks() {
    std::unique_lock lock(mutex_);
    for (;;) {
        JoinEndedTasks(lock);
        if (slots_.empty()) {
            return;
        }
        batchChanged_ = false;
        lock.unlock();
        ReportBatch();
        lock.lock();
        changed_.wait(lock, [this] {
            return batchChanged_ || std::any_of(slots_.begin(), slots_.end(),
                                                [](const Slot& slot) { return slot.ended; });
        });
    }
}

void CScheduler::JoinEndedTasks(std::unique_lock<std::mutex>& lock) {
    std::list<Slot> ended;
    for (auto it = slots_.begin(); it != slots_.end();) {
        const auto next = std::next(it);
        if (it->ended) {
            ended.splice(ended.end(), slots_, it);
        }
        it = next;
    }
    if (ended.empty()) {
        return;
    }
    lock.unlock();
    for (Slot& slot : ended) {
        slot.thread.join();
    }
    lock.lock();
}

CEncoder& CScheduler::TakeEncoder() {
    if (freeEncoders_.empty()) {
        madeEncoders_.push_back(moreEncoders_());
        return *madeEncoders_.back();
    }
    CEncoder* encoder = freeEncoders_.front();
    freeEncoders_.erase(freeEncoders_.begin());
    return *encoder;
}

// Returns once the task has reported its first status, so that tasks are seen to start in
// list order.
void CScheduler::StartTask(std::size_t row) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_.emplace_back();
    slot.row = row;
    slot.encoder = &TakeEncoder();
    slot.thread = std::thread(&CScheduler::RunTask, this, std::ref(slot));
    changed_.wait(lock, [&slot] { return slot.begun || slot.ended; });
}

// The engine is started and ended on this thread, which lives as long as it: the kernel ends an
// engine when the thread that started it ends.
void CScheduler::RunTask(Slot& slot) {
    CTaskReporter reporter(
        host_, slot.row, batchShown_, batch_,
        [this] {
            {
                std::lock_guard lock(mutex_);
                batchChanged_ = true;
            }
            changed_.notify_all();
        },
        [this, &slot] {
            {
                std::lock_guard lock(mutex_);
                slot.begun = true;
            }
            changed_.notify_all();
        });
    TaskRun run{slot.row, slot, *slot.encoder, reporter};
    const Step step = HandleTask(run);
    const TaskStatus ended = tasks_.At(slot.row).status.Get();
    batch_.TaskEnded(slot.row);
    {
        std::lock_guard lock(mutex_);
        // The one given encoder goes first, so that one task at a time always uses it.
        if (slot.encoder == &encoder_) {
            freeEncoders_.insert(freeEncoders_.begin(), slot.encoder);
        } else {
            freeEncoders_.push_back(slot.encoder);
        }
        if (step == Step::EndRun && !stopping_) {
            endEarly_ = true;
        }
        if (ended == status::kDone) {
            ++summary_.converted;
        } else {
            ++summary_.failed;
        }
        slot.ended = true;
    }
    changed_.notify_all();
}

void CScheduler::ReportBatch() {
    if (!batchShown_) {
        return;
    }
    // A task that ran alone before the count was raised may have left the percentage off.
    if (shownBatchPosition_ < 0) {
        host_.ShowPercent(true);
    }
    const CBatchProgress::Snapshot now = batch_.Get();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - runStart_;
    const std::string text = BatchProgressText(now.finished, now.total, now.share, elapsed.count());
    const int position = static_cast<int>(now.share * kFullBar);
    if (text != shownBatchText_) {
        shownBatchText_ = text;
        host_.SetProgressText(text);
    }
    if (position != shownBatchPosition_) {
        shownBatchPosition_ = position;
        host_.SetProgressPosition(position);
    }
}

void CScheduler::EndRun(bool everyTaskHandled) {
    StopRequestId pending = kNoStopRequest;
    RunSummary summary;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        pending = std::exchange(pendingStop_, kNoStopRequest);
        summary = summary_;
        summary.parallel = batchShown_;
    }
    // The answer comes once every task has stopped and its engine has ended.
    if (pending != kNoStopRequest) {
        host_.StopDone(pending);
    }
    if (everyTaskHandled) {
        host_.AllTasksHandled(summary);
    }
    host_.RunEnded();
    std::lock_guard lock(mutex_);
    running_ = false;
}

CScheduler::Step CScheduler::HandleTask(TaskRun& run) {
    switch (tasks_.At(run.row).type) {
    case TaskType::kLocal:
        return Encode(run);
    case TaskType::kNetwork:
        return HandleNetworkTask(run);
    }
    return Step::Next;
}

CScheduler::Step CScheduler::HandleNetworkTask(TaskRun& run) {
    const Task& task = tasks_.At(run.row);
    if (IsOneOf(task.status.Get(),
                {status::kQueued, status::kDownloading, status::kDownloadingStopped}) &&
        Download(run) == Step::EndRun) {
        return Step::EndRun;
    }
    if (!IsOneOf(task.status.Get(), {status::kEncoding, status::kEncodingStopped})) {
        return Step::Next;
    }
    if (Encode(run) == Step::EndRun) {
        return Step::EndRun; // a stopped encoding keeps its input for the next Start
    }
    // Only the file the download created, and only while its name still leads to it.
    Task& done = tasks_.At(run.row);
    if (settings_.DelDownloadedFile != 0 && done.downloadedFile &&
        RemoveOwnFile(done.sourcePath, *done.downloadedFile)) {
        done.downloadedFile.reset();
    }
    return Step::Next;
}

CScheduler::Step CScheduler::Encode(TaskRun& run) {
    const Task& task = tasks_.At(run.row);
    SetStatus(run, status::kEncoding);
    run.host.SetProgressPosition(0);
    // Only a file this run makes itself may be cleared away after a failure.
    const bool outputExisted = TypeAt(task.outputPath) != std::filesystem::file_type::not_found;
    if (task.engineLog) {
        task.engineLog->Clear();
    }
    run.encoder.SetLog(task.engineLog);
    run.encoder.Prepare(false);
    run.encoder.Start(task.commandLine); // a tool that cannot start ends its first poll at once

    const Step step = FollowEncoding(run);
    if (step == Step::Next) {
        SettleEncoding(run, outputExisted);
    }
    run.encoder.Finish();
    run.encoder.SetLog(nullptr);
    return step;
}

// A paused engine prints nothing and does not end: the polls go on, each one short, and only the
// engine's exit or a stop ends the loop.
CScheduler::Step CScheduler::FollowEncoding(TaskRun& run) {
    const Task& task = tasks_.At(run.row);
    bool countingTime = false; // the length is unknown: the text shows the time converted so far
    std::uint32_t shownTime = 0;
    bool paused = false;
    SetEncoding(run.slot, true);
    for (int last = 0; last >= 0;) {
        if (StopRequested()) {
            // Finish kills the engine, suspended or not.
            SetEncoding(run.slot, false);
            if (paused) {
                ReportPaused(run, false);
            }
            if (countingTime) {
                run.host.ShowPercent(true);
            }
            SetStatus(run, status::kEncodingStopped);
            return Step::EndRun;
        }
        paused = FollowPauseRequest(run, paused);
        last = run.encoder.Poll();
        if (last > 0) {
            run.host.SetProgressPosition(last);
        }
        if (last >= 0 && !run.encoder.KnowsDuration() && run.encoder.timeSeconds != shownTime) {
            if (!countingTime) {
                run.host.ShowPercent(false);
                countingTime = true;
            }
            shownTime = run.encoder.timeSeconds;
            run.host.SetProgressText(ProgressText(task, status::kEncoding, ElapsedText(shownTime)));
        }
    }
    // Only an engine that was ended from outside gets here while paused.
    SetEncoding(run.slot, false);
    if (paused) {
        ReportPaused(run, false);
    }
    if (countingTime) {
        run.host.ShowPercent(true);
    }
    return Step::Next;
}

bool CScheduler::FollowPauseRequest(TaskRun& run, bool paused) {
    bool wanted = false;
    {
        std::lock_guard lock(mutex_);
        wanted = run.slot.pauseRequested;
    }
    if (wanted == paused) {
        return paused;
    }
    // An engine that has just ended cannot be suspended; the next poll sees its end.
    if (!run.encoder.SetRunning(!wanted) && wanted) {
        return paused;
    }
    ReportPaused(run, wanted);
    return wanted;
}

void CScheduler::ReportPaused(TaskRun& run, bool paused) {
    tasks_.SetPaused(run.row, paused);
    run.host.SetRowPaused(run.row, paused);
}

void CScheduler::SetEncoding(Slot& slot, bool encoding) {
    std::lock_guard lock(mutex_);
    slot.encoding = encoding;
    slot.pauseRequested = false;
}

// Only the engine's own word counts: it exited with status 0, or the task failed, whatever
// percentage it showed on the way.
void CScheduler::SettleEncoding(TaskRun& run, bool outputExisted) {
    if (run.encoder.RunSucceeded()) {
        SetStatus(run, status::kDone);
        run.host.SetProgressPosition(kFullBar);
        return;
    }
    // A partial output is of no use, and on a full disk it keeps the disk full.
    const std::string& output = tasks_.At(run.row).outputPath;
    if (!outputExisted && TypeAt(output) == std::filesystem::file_type::regular) {
        std::error_code ignored;
        std::filesystem::remove(Utf8Path(output), ignored);
    }
    SetStatus(run, status::kError, run.encoder.RunFailureReason());
}

CScheduler::Step CScheduler::Download(TaskRun& run) {
    const auto result =
        DownloadTaskInput(tasks_, run.row, settings_, run.host, [this] { return StopRequested(); });
    switch (result.outcome) {
    case DownloadOutcome::Completed:
        return Step::Next;
    case DownloadOutcome::NetworkFailure:
    case DownloadOutcome::NotHttp:
    case DownloadOutcome::HttpError:
        // Still "Downloading": the next Start tries again.
        SetTaskStatus(tasks_, run.host, run.row, status::kDownloading, result.reason);
        return Step::Next;
    case DownloadOutcome::LocalFileError:
    case DownloadOutcome::HttpRefused:
        SetStatus(run, status::kError, result.reason);
        return Step::Next;
    case DownloadOutcome::ProxyRefused:
        SetStatus(run, status::kError, result.reason);
        return Step::EndRun;
    case DownloadOutcome::Stopped:
        SetStatus(run, status::kDownloadingStopped);
        return Step::EndRun;
    }
    return Step::Next;
}

void CScheduler::SetStatus(TaskRun& run, TaskStatus status, const std::string& reason) {
    SetTaskStatus(tasks_, run.host, run.row, status, reason);
    run.host.SetProgressText(ProgressText(tasks_.At(run.row), status));
}

} // namespace brelox
