/*
 * Two ways to learn whether the computer is connected. RunConnectionTest asks the probe on a
 * CBackgroundJob and blocks in the waiting dialog's modal loop until the job posts its result.
 * CEarlyConnectionAnswer starts the probe on a std::async thread, and the caller polls it without
 * blocking.
 */
#include "ui/connection_check.h"

#include "ui/dlg_pure_waiting.h"
#include "ui/toolkit/background_job.h"

namespace brelox {

bool RunConnectionTest(CDlgPureWaitng& waiting, IConnectivityProbe& probe) {
    waiting.SetMode(CDlgPureWaitng::kNormalMode);
    waiting.SetMessage(QString::fromLatin1(kTestingConnectionMessage));
    CBackgroundJob job;
    // The answer may come before the dialog shows; the dialog keeps it for its showing.
    job.Start(
        &waiting, [&probe] { return probe.IsConnected(); },
        [&waiting](bool connected) {
            waiting.PostResult(connected ? QDialog::Accepted : QDialog::Rejected);
        });
    return waiting.exec() == QDialog::Accepted;
}

CEarlyConnectionAnswer::CEarlyConnectionAnswer(IConnectivityProbe& probe)
    : answer_(std::async(std::launch::async, [&probe] { return probe.IsConnected(); })) {}

CEarlyConnectionAnswer::~CEarlyConnectionAnswer() {
    if (answer_.valid()) {
        answer_.wait();
    }
}

std::optional<bool> CEarlyConnectionAnswer::Answer() {
    if (!known_ && answer_.valid() &&
        answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // A future's get() may be called only once; known_ keeps the result, so later calls
        // neither block nor touch the spent future.
        known_ = answer_.get();
    }
    return known_;
}

} // namespace brelox
