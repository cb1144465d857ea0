#include "ui/toolkit/background_job.h"

namespace brelox {

CBackgroundJob::~CBackgroundJob() {
    Wait();
}

void CBackgroundJob::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace brelox
