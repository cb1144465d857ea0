/*
 * Holds the default suspend, resume and timed-pause behaviour of encoders, acting on the child
 * process through runner_.
 */
#include "encoding/encoder.h"

namespace brelox {

CEncoder::~CEncoder() = default;

bool CEncoder::SetRunning(bool run) {
    if (!runner_) {
        return false;
    }
    return run ? runner_->Resume() : runner_->Suspend();
}

void CEncoder::PauseFor(int milliseconds) {
    if (milliseconds <= 0 || !runner_) {
        return;
    }
    runner_->Suspend();
    wake_.Wait(milliseconds);
    runner_->Resume();
}

} // namespace brelox
