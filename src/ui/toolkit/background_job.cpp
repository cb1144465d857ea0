/*
 * Stops and reaps the worker threads that Start launches; the delivery itself lives in the
 * template.
 */
#include "ui/toolkit/background_job.h"

namespace brelox {

CBackgroundJob::~CBackgroundJob() {
    Cancel();
    Wait();
}

void CBackgroundJob::Cancel() {
    for (Running& job : running_) {
        job.state->cancelled = true;
    }
}

void CBackgroundJob::Wait() {
    for (Running& job : running_) {
        job.thread.join();
    }
    running_.clear();
}

void CBackgroundJob::JoinFinished() {
    std::erase_if(running_, [](Running& job) {
        if (!job.state->finished) {
            return false;
        }
        // The thread sets finished only after its last post, so this join waits at most for the
        // thread to return.
        job.thread.join();
        return true;
    });
}

} // namespace brelox
