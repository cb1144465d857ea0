/*
 * Drives CDlgPureWaitng, a frameless modal wait dialog, through Qt Test cases: its tick-counted
 * bar text and 200 ms timer, keys that must not end it, and how posted results and stop answers
 * end a showing. Bar cases call OnTimer directly through Tick, so no real time is needed. Cases
 * that run a modal loop go through ExecWithLimit, so a showing that nothing ends still returns.
 * Jobs on other threads are started from inside the dialog's own loop by a zero-delay singleShot,
 * so PostResult or OnTaskStopped arrives while it shows. AwaitStopAnswer names the request whose
 * OnTaskStopped answer may end a stop-mode showing.
 */
#include "ui/bitmap_picture.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/widget_resources.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <thread>

using namespace brelox;

namespace {

// Expected bar text: length pipe characters, so Bar(3) is "|||" and Bar(0) is empty.
QString Bar(int length) {
    return QString(length, QLatin1Char('|'));
}

// Calls the timer slot directly, so the bar advances without a running timer or a shown dialog;
// Tick(d, 42) is 42 steps.
void Tick(CDlgPureWaitng& dialog, int times) {
    for (int i = 0; i < times; ++i) {
        dialog.OnTimer();
    }
}

// A modal showing that a broken dialog cannot turn into a hanging test: after a while it is ended
// with a result no job posts.
int ExecWithLimit(CDlgPureWaitng& dialog) {
    constexpr int kGaveUp = 77;
    // The dialog is the context object, so a timer still pending after an early end is dropped
    // when the dialog is destroyed and cannot fire into a later case.
    QTimer::singleShot(60000, &dialog, [&dialog] { dialog.done(kGaveUp); });
    // Returns whatever done() received: a posted QDialog code, kCancelled, or kGaveUp once the 60
    // s limit passes.
    return dialog.exec();
}

} // namespace

// Each private slot is one case; a slot with a _data twin runs once per row added there, reading
// its columns by name with QFETCH.
class DlgPureWaitngTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every case, so the widget resources are set up before any dialog is built.
    void initTestCase() { InitWidgetResources(); }

    void BarFollowsTickRules_data();
    void BarFollowsTickRules();
    void BarTicksEvery200Ms();
    void OpeningShowsMessageAndHiddenPicture();
    void SecondShowingContinuesBar();
    void EnterAndEscapeDoNothing_data();
    void EnterAndEscapeDoNothing();
    void StopAnswerEndsOnlyInStopMode_data();
    void StopAnswerEndsOnlyInStopMode();
    void StopAnswerIsNeverLost_data();
    void StopAnswerIsNeverLost();
    void JobEndsTheShowingDialog_data();
    void JobEndsTheShowingDialog();
    void JobFinishedBeforeShowingStillEndsIt();
    void ResultOfOneShowingDoesNotEndTheNext();
    void LateAnswerToAnEarlierRequestEndsNothing();
    void CancellableEndsOnTheUsersCancel_data();
    void CancellableEndsOnTheUsersCancel();
};

// The first cycle grows from 1 to 41 "|", every later one from 1 to 42.
void DlgPureWaitngTest::BarFollowsTickRules_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("length");
    QTest::newRow("first tick") << 1 << 1;
    QTest::newRow("second tick") << 2 << 2;
    QTest::newRow("end of first cycle") << 41 << 41;
    // Tick 42 wraps: the first cycle used ticks 1 to 41, so the second cycle starts here at length
    // 1.
    QTest::newRow("starts again") << 42 << 1;
    QTest::newRow("grows again") << 43 << 2;
    // 83 = 41 + 42, the last tick of the 42-long second cycle.
    QTest::newRow("end of second cycle") << 83 << 42;
    // Tick 84 = 83 + 1 shows that every cycle after the first keeps the length 42.
    QTest::newRow("starts again after 42") << 84 << 1;
}

void DlgPureWaitngTest::BarFollowsTickRules() {
    QFETCH(int, ticks);
    QFETCH(int, length);
    // Never opened: OnTimer updates the bar without a showing.
    CDlgPureWaitng dialog;
    Tick(dialog, ticks);
    QCOMPARE(dialog.BarText(), Bar(length));
}

void DlgPureWaitngTest::BarTicksEvery200Ms() {
    CDlgPureWaitng dialog;
    // The timer is not started by construction, only by open().
    QVERIFY(!dialog.BarTimer().isActive());
    dialog.open();
    QCOMPARE(dialog.BarTimer().interval(), 200);
    QVERIFY(dialog.BarTimer().isActive());
    // Waits up to 3 s for two real ticks; reaching two bars proves the timer repeats rather than
    // firing once.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.BarText(), Bar(2), 3000);
    dialog.PostResult(QDialog::Accepted);
    // PostResult ends the showing later, from the event loop, hence the waiting macro.
    QTRY_VERIFY(!dialog.isVisible());
    // The timer stops with the showing, so a hidden dialog does not keep ticking.
    QVERIFY(!dialog.BarTimer().isActive());
}

void DlgPureWaitngTest::OpeningShowsMessageAndHiddenPicture() {
    CDlgPureWaitng dialog;
    // Checked before open, so the flag is set when the dialog is constructed.
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    dialog.SetMessage(QString::fromLatin1(kTestingConnectionMessage));
    dialog.open();
    QList<QLabel*> labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // Collects every label carrying the message text; exactly one may carry it, and it must be
        // centred horizontally.
        if (label->text() == QStringLiteral("Testing internet connection")) {
            labels.append(label);
        }
    }
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.front()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    const auto* picture = dialog.findChild<CBitmapPicture*>();
    QVERIFY(picture != nullptr);
    QVERIFY(picture->HasBitmap());
    // The picture is loaded but stays hidden while the message shows.
    QVERIFY(!picture->isVisible());
    // The test requires exactly this transparent colour on the picture.
    QCOMPARE(picture->TransparentColour(), qRgb(0, 0, 1));
    dialog.PostResult(QDialog::Accepted);
}

void DlgPureWaitngTest::SecondShowingContinuesBar() {
    CDlgPureWaitng dialog;
    dialog.open();
    Tick(dialog, 5);
    dialog.PostResult(QDialog::Accepted);
    QTRY_VERIFY(!dialog.isVisible());

    dialog.open();
    // Reopening shows a single bar again, yet the count is not reset: after five ticks in the
    // first showing the next tick gives six bars, not two.
    QCOMPARE(dialog.BarText(), Bar(1));
    Tick(dialog, 1);
    QCOMPARE(dialog.BarText(), Bar(6));
    dialog.PostResult(QDialog::Accepted);
}

void DlgPureWaitngTest::EnterAndEscapeDoNothing_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void DlgPureWaitngTest::EnterAndEscapeDoNothing() {
    QFETCH(int, key);
    CDlgPureWaitng dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Keys go both to the dialog and to one of its labels; none of them may end the wait.
    QTest::keyClick(&dialog, Qt::Key(key));
    QTest::keyClick(dialog.findChild<QLabel*>(), Qt::Key(key));
    QCoreApplication::sendPostedEvents(); // whatever the keys may have queued
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
    // Only the posted result ends it; the finished signal arrives from the loop, so the count is
    // awaited.
    dialog.PostResult(QDialog::Rejected);
    QTRY_COMPARE(finished.count(), 1);
}

void DlgPureWaitngTest::StopAnswerEndsOnlyInStopMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("ends");
    QTest::newRow("stop mode") << CDlgPureWaitng::kStopMode << true;
    QTest::newRow("normal mode") << CDlgPureWaitng::kNormalMode << false;
}

void DlgPureWaitngTest::StopAnswerEndsOnlyInStopMode() {
    QFETCH(int, mode);
    QFETCH(bool, ends);
    CDlgPureWaitng dialog;
    dialog.SetMode(mode);
    dialog.SetMessage(QString::fromLatin1(kStoppingTaskMessage));
    // Request 1 is awaited; the queued answer below carries the same id.
    dialog.AwaitStopAnswer(1);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    // Queued, so it is delivered by sendPostedEvents after open, while the dialog shows.
    QMetaObject::invokeMethod(
        &dialog, [&dialog] { dialog.OnTaskStopped(1); }, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents();
    // In stop mode the matching answer ends the showing within sendPostedEvents with Accepted; in
    // normal mode it is ignored and the dialog keeps showing.
    QCOMPARE(dialog.isVisible(), !ends);
    if (ends) {
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.front().front().toInt(), int(QDialog::Accepted));
    } else {
        QCOMPARE(finished.count(), 0);
        // Normal mode needs its own end, or the dialog would still be open when destroyed.
        dialog.PostResult(QDialog::Rejected);
    }
}

void DlgPureWaitngTest::StopAnswerIsNeverLost_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("beforeShowing");
    QTest::addColumn<bool>("fromWorker");
    // The code exec must return in each row.
    QTest::addColumn<int>("result");
    // A run that is already ending answers the stop at once, on the thread that asked for it.
    QTest::newRow("answered before showing, same thread")
        << CDlgPureWaitng::kStopMode << true << false << int(QDialog::Accepted);
    QTest::newRow("answered before showing, by the worker")
        << CDlgPureWaitng::kStopMode << true << true << int(QDialog::Accepted);
    QTest::newRow("answered while showing, by the worker")
        << CDlgPureWaitng::kStopMode << false << true << int(QDialog::Accepted);
    QTest::newRow("normal mode, answered before showing")
        << CDlgPureWaitng::kNormalMode << true << false << int(QDialog::Rejected);
    QTest::newRow("normal mode, answered while showing, by the worker")
        << CDlgPureWaitng::kNormalMode << false << true << int(QDialog::Rejected);
}

// Whenever the answer comes, the stop showing ends with OK; in normal mode the answer is ignored
// and the dialog waits for its job (here: a Cancel posted later).
void DlgPureWaitngTest::StopAnswerIsNeverLost() {
    QFETCH(int, mode);
    QFETCH(bool, beforeShowing);
    QFETCH(bool, fromWorker);
    QFETCH(int, result);
    CDlgPureWaitng dialog;
    dialog.SetMode(mode);
    dialog.SetMessage(QString::fromLatin1(kStoppingTaskMessage));
    dialog.AwaitStopAnswer(7);
    const bool normal = mode == CDlgPureWaitng::kNormalMode;
    std::thread worker;
    // The worker answers and is joined before exec, so the answer is recorded while nothing shows
    // and must still end the coming showing with Accepted.
    if (beforeShowing && fromWorker) {
        std::thread([&dialog] { dialog.OnTaskStopped(7); }).join();
    } else if (beforeShowing) {
        dialog.OnTaskStopped(7);
    } else {
        // Started from the dialog's own loop: it is showing by then, however busy the machine.
        QTimer::singleShot(0, &dialog, [&dialog, &worker, normal] {
            // The std::thread is assigned through the reference into this frame and joined after
            // exec returns.
            worker = std::thread([&dialog, normal] {
                dialog.OnTaskStopped(7);
                if (normal) {
                    dialog.PostResult(QDialog::Rejected); // after the answer it must ignore
                }
            });
        });
    }
    // A normal-mode dialog ignores an early answer, so something must end exec: a Rejected posted
    // from the dialog's loop, which runs only once exec has started.
    if (normal && beforeShowing) {
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.PostResult(QDialog::Rejected); });
    }
    const int ended = ExecWithLimit(dialog);
    // Rows answering before showing start no worker; a joinable std::thread destroyed without join
    // calls std::terminate.
    if (worker.joinable()) {
        worker.join();
    }
    // Stop-mode rows expect Accepted whenever the answer came; normal-mode rows expect the posted
    // Rejected.
    QCOMPARE(ended, result);
}

void DlgPureWaitngTest::JobEndsTheShowingDialog_data() {
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << int(QDialog::Accepted);
    QTest::newRow("Cancel") << int(QDialog::Rejected);
}

// The owner's pattern: start the job, then show the dialog modally; the job ends it.
void DlgPureWaitngTest::JobEndsTheShowingDialog() {
    QFETCH(int, result);
    CDlgPureWaitng dialog;
    dialog.SetMessage(QString::fromLatin1(kDetectingAddressMessage));
    std::thread job;
    // Started from the dialog's own loop: it is showing by then, however busy the machine.
    QTimer::singleShot(0, &dialog, [&dialog, &job, result] {
        // PostResult from a thread other than the GUI thread; exec must return exactly that code.
        job = std::thread([&dialog, result] { dialog.PostResult(result); });
    });
    const int ended = ExecWithLimit(dialog);
    // Joined before the dialog and thread objects go out of scope.
    job.join();
    QCOMPARE(ended, result);
}

void DlgPureWaitngTest::JobFinishedBeforeShowingStillEndsIt() {
    CDlgPureWaitng dialog;
    std::thread job([&dialog] { dialog.PostResult(QDialog::Rejected); });
    job.join();
    // A result posted before any showing does not show the dialog by itself.
    QVERIFY(!dialog.isVisible());
    // The kept result ends the next exec at once with that code.
    QCOMPARE(ExecWithLimit(dialog), int(QDialog::Rejected));
}

// A result posted while a showing is already ending belongs to that showing alone.
void DlgPureWaitngTest::ResultOfOneShowingDoesNotEndTheNext() {
    CDlgPureWaitng dialog;
    dialog.SetMode(CDlgPureWaitng::kStopMode);
    dialog.AwaitStopAnswer(1);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    // Two ends are requested for the first showing before it ends: the posted Rejected and the
    // matching stop answer.
    dialog.PostResult(QDialog::Rejected);
    dialog.OnTaskStopped(1);
    // Reopened at once, before the queued result is delivered.
    dialog.open();
    QCoreApplication::sendPostedEvents(); // the late result, queued before the second showing
    // Delivering that queued result must leave the second showing open, with only one finished so
    // far.
    QVERIFY2(dialog.isVisible(), "the late result ended the next showing");
    QCOMPARE(finished.count(), 1);
    dialog.PostResult(QDialog::Accepted);
    QTRY_COMPARE(finished.count(), 2);
}

// The window manager closed the showing of request 1; its answer comes while nothing shows and
// must not end the showing of request 2, whose own answer alone ends it.
void DlgPureWaitngTest::LateAnswerToAnEarlierRequestEndsNothing() {
    CDlgPureWaitng dialog;
    dialog.SetMode(CDlgPureWaitng::kStopMode);
    dialog.AwaitStopAnswer(1);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // close() ends the showing as a window manager would, emitting finished at once.
    dialog.close();
    QCOMPARE(finished.count(), 1);
    // The answer to request 1 arrives from another thread while nothing shows.
    std::thread([&dialog] { dialog.OnTaskStopped(1); }).join();

    dialog.AwaitStopAnswer(2);
    dialog.open();
    // A second, stale answer to request 1 during the new showing; the 100 ms wait gives any queued
    // end time to run before visibility is checked.
    dialog.OnTaskStopped(1);
    QTest::qWait(100);
    QVERIFY2(dialog.isVisible(), "an answer to an earlier request ended the showing");
    QCOMPARE(finished.count(), 1);
    // Only the answer carrying id 2 ends this showing, with Accepted.
    std::thread([&dialog] { dialog.OnTaskStopped(2); }).join();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(finished.back().front().toInt(), int(QDialog::Accepted));
}

void DlgPureWaitngTest::CancellableEndsOnTheUsersCancel_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << QStringLiteral("button");
    QTest::newRow("Escape") << QStringLiteral("Escape");
    QTest::newRow("close box") << QStringLiteral("close box");
}

void DlgPureWaitngTest::CancellableEndsOnTheUsersCancel() {
    QFETCH(QString, how);
    CDlgPureWaitng dialog;
    // The Cancel button is looked up by object name once; the same pointer is reused after
    // SetCancellable.
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("2"));
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(!cancel->isVisible(), "a wait only the job may end offers Cancel");
    // Ends the non-cancellable showing directly before the cancellable run.
    dialog.done(QDialog::Rejected);

    dialog.SetCancellable(true);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Runs inside exec's loop, once the dialog shows, and cancels by the button, Escape or
    // close(); captures by reference are valid because exec blocks until done.
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        if (how == QStringLiteral("button")) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else if (how == QStringLiteral("Escape")) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.close();
        }
    });
    // Each of the three ways ends with kCancelled, not QDialog::Rejected, and exactly one finished
    // is emitted.
    QCOMPARE(ExecWithLimit(dialog), CDlgPureWaitng::kCancelled);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
}

// Creates the application object and runs every private slot of the test class in declaration
// order.
QTEST_MAIN(DlgPureWaitngTest)
#include "dlg_pure_waiting_test.moc"
