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

} // namespace brelox
