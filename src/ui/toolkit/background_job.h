#pragma once

#include <QMetaObject>
#include <QObject>
#include <thread>
#include <type_traits>
#include <utility>

namespace brelox {

// Calls `call` later on `context`'s thread, from its event loop: never inside the caller, even
// when the caller runs on that thread. Any thread may post. A call that arrives after `context`
// is gone is dropped; `context` must exist while the post is made.
template <typename Call> void PostTo(QObject* context, Call call) {
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

// One job at a time on a thread of its own, whose result is handed to a window object by a
// queued call. The destructor waits for the job, so the context must outlive this object: make
// it a member of the context, or declare it after the context.
class CBackgroundJob {
public:
    CBackgroundJob() = default;
    ~CBackgroundJob();
    CBackgroundJob(const CBackgroundJob&) = delete;
    CBackgroundJob& operator=(const CBackgroundJob&) = delete;

    // Runs `job()` on the job's thread, then `deliver(result)` (or `deliver()` for a job that
    // returns nothing) on `context`'s thread. A job still running from an earlier Start is waited
    // for first.
    template <typename Job, typename Deliver>
    void Start(QObject* context, Job job, Deliver deliver);
    // Waits for the job to end.
    void Wait();

private:
    std::thread thread_;
};

template <typename Job, typename Deliver>
void CBackgroundJob::Start(QObject* context, Job job, Deliver deliver) {
    Wait();
    thread_ = std::thread([context, job = std::move(job), deliver = std::move(deliver)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
            job();
            PostTo(context, std::move(deliver));
        } else {
            PostTo(context, [deliver = std::move(deliver), result = job()]() mutable {
                deliver(std::move(result));
            });
        }
    });
}

} // namespace brelox
