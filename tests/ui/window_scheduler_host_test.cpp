/*
 * Tests the host that carries scheduler reports from a worker thread to the window thread. A
 * Receiver connects to each of the host's signals and records the events on its own thread,
 * checking that thread in each handler; the first test makes calls from a second thread and
 * expects them to arrive later, in call order. The second test runs a real conversion through the
 * main window harness. It holds the worker inside its end-of-run signal, calls Stop on the window
 * at that moment, and checks that the waiting dialog still closes and that the task ends as done.
 */
#include "support/main_window_harness.h"
#include "support/test_support.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/main_window.h"
#include "ui/toolkit/xt_button.h"
#include "ui/widget_resources.h"
#include "ui/window_scheduler_host.h"

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace brelox;
using namespace brelox::testing;

// What reached the window thread, in order.
class Receiver : public QObject {
    Q_OBJECT

public:
    // Connected as any window object would be, without asking for a kind of connection: what
    // is seen on this thread is what the host's signals bring here by themselves.
    explicit Receiver(CWindowSchedulerHost& host) {
        // With an automatic connection, a signal emitted on a thread other than the receiver's is
        // queued to the receiver's thread. The constant's name reflects that outcome, not a
        // request for a queued connection.
        constexpr auto kQueued = Qt::AutoConnection;
        connect(
            &host, &CWindowSchedulerHost::RowStatusChanged, this,
            [this](qulonglong row, TaskStatus status) {
                Note(QStringLiteral("row %1 %2")
                         .arg(row)
                         .arg(QString::fromLatin1(StatusText(status))));
            },
            kQueued);
        connect(
            &host, &CWindowSchedulerHost::RowPausedChanged, this,
            [this](qulonglong row, bool paused) {
                Note(QStringLiteral("row %1 %2")
                         .arg(row)
                         .arg(paused ? QStringLiteral("paused") : QStringLiteral("resumed")));
            },
            kQueued);
        connect(
            &host, &CWindowSchedulerHost::ProgressTextChanged, this,
            [this](const QString& text) { Note(QStringLiteral("text ") + text); }, kQueued);
        connect(
            &host, &CWindowSchedulerHost::ProgressPositionChanged, this,
            [this](int position) { Note(QStringLiteral("position %1").arg(position)); }, kQueued);
        connect(
            &host, &CWindowSchedulerHost::PercentShown, this,
            [this](bool show) {
                Note(show ? QStringLiteral("percent on") : QStringLiteral("percent off"));
            },
            kQueued);
        connect(
            &host, &CWindowSchedulerHost::RunFinished, this,
            [this] { Note(QStringLiteral("ended")); }, kQueued);
        connect(
            &host, &CWindowSchedulerHost::StopAnswered, this,
            [this](quint64 request) { Note(QStringLiteral("stop done %1").arg(request)); },
            kQueued);
    }

    void Note(const QString& event) {
        // Each handler fails unless it runs on the thread the receiver lives on.
        QCOMPARE(QThread::currentThread(), thread());
        events << event;
    }

    QStringList events;
};

class WindowSchedulerHostTest : public QObject {
    Q_OBJECT

private slots:
    void WorkerReportsArriveOnTheWindowThreadInOrder();
    void StopWhileTheRunEndsClosesTheWaitingDialog();
};

void WindowSchedulerHostTest::WorkerReportsArriveOnTheWindowThreadInOrder() {
    CWindowSchedulerHost host;
    Receiver receiver(host);
    ISchedulerHost& worker = host;
    // The worker is never held up by the window: it finishes while the window thread waits.
    std::thread run([&] {
        worker.ShowPercent(true);
        worker.SetRowStatus(2, status::kEncoding, "");
        worker.SetProgressText("clip.mp4:Encoding:");
        worker.SetProgressPosition(42);
        worker.SetRowPaused(2, true);
        worker.SetRowPaused(2, false);
        worker.SetRowStatus(2, status::kError, "the engine ended with exit status 1");
        worker.StopDone(3);
        worker.RunEnded();
    });
    run.join();
    // Nothing has arrived while no events were handled, though the worker has finished every call:
    // each report waits in the window thread's queue.
    QVERIFY(receiver.events.isEmpty());

    // QTRY_COMPARE handles events while it waits, which delivers the queued reports.
    QTRY_COMPARE(receiver.events.size(), 9);
    QCOMPARE(receiver.events,
             (QStringList{QStringLiteral("percent on"), QStringLiteral("row 2 Encoding"),
                          QStringLiteral("text clip.mp4:Encoding:"), QStringLiteral("position 42"),
                          QStringLiteral("row 2 paused"), QStringLiteral("row 2 resumed"),
                          QStringLiteral("row 2 Error"), QStringLiteral("stop done 3"),
                          QStringLiteral("ended")}));
}

// The worker is held right after it has told the run is over and before it has left: a Stop
// then is answered at once on the window thread, before the waiting dialog shows. The dialog
// must still close, not wait for an answer that was already given.
void WindowSchedulerHostTest::StopWhileTheRunEndsClosesTheWaitingDialog() {
    InitWidgetResources();
    TempDir temp;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(temp / "config"));
    // The source clip is made in the temporary folder so the run has a real file to convert.
    MakeClip(temp / "clip.mp4", 1);
    // The harness is given the folder that holds the engine at kEnginePath.
    Harness harness(std::filesystem::path(kEnginePath).parent_path().string());
    CDuruzUduviDlg& window = harness.window;
    window.show();
    Task task;
    task.sourcePath = temp / "clip.mp4";
    task.outputPath = temp / "out.mp4";
    task.targetFormat = "MP4-PSP";
    window.AddTask(std::move(task));

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    auto& host = dynamic_cast<CWindowSchedulerHost&>(window.Host());
    // A direct connection runs the handler on the thread that emits RunFinished, which holds the
    // worker after it has reported the end. The 60-second deadline makes sure it never holds the
    // worker forever.
    connect(
        &host, &CWindowSchedulerHost::RunFinished, &host,
        [&] {
            held = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!release && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        Qt::DirectConnection);
    window.OnStart();
    // Without handling events: the window must not learn of the end before the Stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // This loop sleeps without handling events, so the queued end-of-run report is not yet
    // delivered and the run still looks active.
    while (!held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QVERIFY(held);
    QVERIFY(window.IsRunActive());

    // A zero-delay timer fires only when an event loop runs, which happens once OnStop has begun,
    // so the worker is released during the Stop.
    QTimer::singleShot(0, [&] { release = true; });
    bool waitedForEver = false;
    QTimer safety;
    safety.setSingleShot(true);
    // After 30 seconds the active modal dialog is rejected and the wait is marked, so a hanging
    // dialog fails the test instead of blocking it.
    connect(&safety, &QTimer::timeout, [&] {
        waitedForEver = true;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    safety.start(30000);
    window.OnStop();
    // This releases the worker in case OnStop returned without running an event loop.
    release = true;
    QVERIFY2(!waitedForEver, "the waiting dialog waited for an answer already given");
    // The start button is enabled again once the queued end of run has been handled, and the
    // task's status is done.
    QTRY_VERIFY(window.Button(CDuruzUduviDlg::IDC_START)->isEnabled());
    QCOMPARE(window.Tasks().GetStatus(0), std::optional(status::kDone));
}

// The .moc include is needed for the Q_OBJECT classes declared in this .cpp file.
QTEST_MAIN(WindowSchedulerHostTest)
#include "window_scheduler_host_test.moc"
