#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace brelox {

// Calls `call` later on `context`'s thread, from its event loop: never inside the caller, even
// when the caller runs on that thread. Any thread may post. A call that arrives after `context`
// is gone is dropped; `context` must exist while the post is made.
template <typename Call> void PostTo(QObject* context, Call call) {
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

// What a job polls to learn that its owner no longer wants its result.
using CancelFlag = std::atomic<bool>;

// Work of the window side on threads of its own, each job handing its result to a window object
// by a queued call. Cancel asks every running job to give up, through the flag it polls, and
// drops what they would still deliver. The destructor cancels and then joins, so a job never
// outlives what it was given. A context must outlive the jobs that deliver to it: make this object
// a member of the context or declare it after the context, or Wait before the context goes.
class CBackgroundJob {
public:
    CBackgroundJob() = default;
    ~CBackgroundJob();
    CBackgroundJob(const CBackgroundJob&) = delete;
    CBackgroundJob& operator=(const CBackgroundJob&) = delete;

    // Runs `job(cancelled)` (or `job()`, for work that cannot stop early) on a thread of its own,
    // then `deliver(result)` (or `deliver()` for a job that returns nothing) on `context`'s thread,
    // unless the job was cancelled by then. Jobs started earlier go on beside it.
    template <typename Job, typename Deliver>
    void Start(QObject* context, Job job, Deliver deliver);
    // Asks every running job to give up. Called on the context's thread, it also guarantees that
    // none of them delivers from now on. Jobs started later are not affected.
    void Cancel();
    // Waits for every job to end.
    void Wait();

private:
    struct State {
        CancelFlag cancelled{false};
        std::atomic<bool> finished{false};
    };
    struct Running {
        std::thread thread;
        std::shared_ptr<State> state;
    };

    template <typename Job> static auto Run(Job& job, const CancelFlag& cancelled) {
        if constexpr (std::is_invocable_v<Job&, const CancelFlag&>) {
            return job(cancelled);
        } else {
            return job();
        }
    }
    // Joins the jobs that have ended, so that a long-lived owner keeps no dead threads.
    void JoinFinished();

    std::vector<Running> running_;
};

template <typename Job, typename Deliver>
void CBackgroundJob::Start(QObject* context, Job job, Deliver deliver) {
    JoinFinished();
    auto state = std::make_shared<State>();
    // The delivery holds the state, so it can still ask the flag after this object is gone.
    std::thread thread(
        [context, state, job = std::move(job), deliver = std::move(deliver)]() mutable {
            using Result = decltype(Run(job, state->cancelled));
            if constexpr (std::is_void_v<Result>) {
                Run(job, state->cancelled);
                PostTo(context, [state, deliver = std::move(deliver)]() mutable {
                    if (!state->cancelled) {
                        deliver();
                    }
                });
            } else {
                PostTo(context, [state, deliver = std::move(deliver),
                                 result = Run(job, state->cancelled)]() mutable {
                    if (!state->cancelled) {
                        deliver(std::move(result));
                    }
                });
            }
            state->finished = true;
        });
    running_.push_back({std::move(thread), std::move(state)});
}

} // namespace brelox
