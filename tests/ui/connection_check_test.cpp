#include "ui/connection_check.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/widget_resources.h"

#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace brelox;

namespace {

// Answers as told, optionally only once the test lets it; remembers the thread that asked.
class ScriptedProbe : public IConnectivityProbe {
public:
    explicit ScriptedProbe(bool connected, bool gated = false)
        : connected_(connected), open_(!gated) {}

    bool IsConnected() override {
        std::unique_lock lock(mutex_);
        askedOn_ = QThread::currentThread();
        ++questions_;
        gateChanged_.wait(lock, [this] { return open_; });
        return connected_;
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        gateChanged_.notify_all();
    }
    QThread* AskedOn() {
        std::lock_guard lock(mutex_);
        return askedOn_;
    }
    int Questions() {
        std::lock_guard lock(mutex_);
        return questions_;
    }

private:
    std::mutex mutex_;
    std::condition_variable gateChanged_;
    const bool connected_;
    bool open_;
    QThread* askedOn_ = nullptr;
    int questions_ = 0;
};

// A broken test must not hang the run: after a while the dialog is ended with a result no job
// posts, and the test then fails on its outcome.
void LimitShowing(CDlgPureWaitng& dialog) {
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.done(77); });
}

bool ShowsMessage(const CDlgPureWaitng& dialog, const QString& text) {
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

} // namespace

class ConnectionCheckTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitWidgetResources(); }

    void ReturnsTheProbesAnswer_data();
    void ReturnsTheProbesAnswer();
    void WaitingDialogShowsWhileTheProbeIsAsked();
    void EarlyAnswerIsAskedOnceOffTheWindowThread_data();
    void EarlyAnswerIsAskedOnceOffTheWindowThread();
};

void ConnectionCheckTest::ReturnsTheProbesAnswer_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("not connected") << false;
}

// The dialog is left in stop mode by an earlier stop: the test must still end it.
void ConnectionCheckTest::ReturnsTheProbesAnswer() {
    QFETCH(bool, connected);
    CDlgPureWaitng dialog;
    dialog.SetMode(CDlgPureWaitng::kStopMode);
    dialog.SetMessage(QString::fromLatin1(kStoppingTaskMessage));
    ScriptedProbe probe(connected);
    QSignalSpy finished(&dialog, &QDialog::finished);
    LimitShowing(dialog);
    QCOMPARE(RunConnectionTest(dialog, probe), connected);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.front().front().toInt(),
             int(connected ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(probe.Questions(), 1);
    QCOMPARE(dialog.Mode(), CDlgPureWaitng::kNormalMode);
    QCOMPARE(dialog.Message(), QStringLiteral("Testing internet connection"));
}

// The window thread keeps running the dialog while the probe, on the job's thread, has not
// answered yet.
void ConnectionCheckTest::WaitingDialogShowsWhileTheProbeIsAsked() {
    CDlgPureWaitng dialog;
    ScriptedProbe probe(true, true);
    bool shownWhileAsking = false;
    QTimer check;
    check.setInterval(20);
    connect(&check, &QTimer::timeout, &dialog, [&] {
        if (probe.Questions() == 1 && dialog.isVisible()) {
            shownWhileAsking = ShowsMessage(dialog, QStringLiteral("Testing internet connection"));
            check.stop();
            probe.Open();
        }
    });
    check.start();
    LimitShowing(dialog);
    const bool connected = RunConnectionTest(dialog, probe);
    probe.Open();
    QVERIFY(shownWhileAsking);
    QVERIFY(connected);
    QVERIFY(probe.AskedOn() != nullptr);
    QVERIFY2(probe.AskedOn() != QThread::currentThread(), "the probe ran on the window thread");
}

void ConnectionCheckTest::EarlyAnswerIsAskedOnceOffTheWindowThread_data() {
    ReturnsTheProbesAnswer_data();
}

// Until the probe has answered there is no answer, and asking for it never waits.
void ConnectionCheckTest::EarlyAnswerIsAskedOnceOffTheWindowThread() {
    QFETCH(bool, connected);
    ScriptedProbe probe(connected, true);
    CEarlyConnectionAnswer early(probe);
    // A failed check must not leave the answer's thread waiting at the gate for ever.
    const std::shared_ptr<void> openAtEnd(nullptr, [&probe](void*) { probe.Open(); });
    QVERIFY(!early.Answer().has_value());
    probe.Open();
    QTRY_VERIFY(early.Answer().has_value());
    QCOMPARE(*early.Answer(), connected);
    QCOMPARE(probe.Questions(), 1);
    QVERIFY2(probe.AskedOn() != QThread::currentThread(), "the probe ran on the window thread");
}

QTEST_MAIN(ConnectionCheckTest)
#include "connection_check_test.moc"
