#include "ui/window_scheduler_host.h"

#include <QSignalSpy>
#include <QtTest>
#include <thread>

using namespace brelox;

// What reached the window thread, in order.
class Receiver : public QObject {
    Q_OBJECT

public:
    explicit Receiver(CWindowSchedulerHost& host) {
        constexpr auto kQueued = Qt::QueuedConnection;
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
        QCOMPARE(QThread::currentThread(), thread());
        events << event;
    }

    QStringList events;
};

class WindowSchedulerHostTest : public QObject {
    Q_OBJECT

private slots:
    void WorkerReportsArriveOnTheWindowThreadInOrder();
    void AnswerGivenOnTheWindowThreadArrivesLater();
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
    QVERIFY(receiver.events.isEmpty());

    QTRY_COMPARE(receiver.events.size(), 9);
    QCOMPARE(receiver.events,
             (QStringList{QStringLiteral("percent on"), QStringLiteral("row 2 Encoding"),
                          QStringLiteral("text clip.mp4:Encoding:"), QStringLiteral("position 42"),
                          QStringLiteral("row 2 paused"), QStringLiteral("row 2 resumed"),
                          QStringLiteral("row 2 Error"), QStringLiteral("stop done 3"),
                          QStringLiteral("ended")}));
}

void WindowSchedulerHostTest::AnswerGivenOnTheWindowThreadArrivesLater() {
    CWindowSchedulerHost host;
    Receiver receiver(host);
    static_cast<ISchedulerHost&>(host).StopDone(1);
    QVERIFY2(receiver.events.isEmpty(), "the answer came inside its caller");
    QTRY_COMPARE(receiver.events, QStringList{QStringLiteral("stop done 1")});
}

QTEST_MAIN(WindowSchedulerHostTest)
#include "window_scheduler_host_test.moc"
