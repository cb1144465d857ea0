// The window running several conversions at once with the real FFmpeg: every row's own
// percentage, the batch in the bar, Stop with no engine left, and the desktop notice at the end
// through a session bus the test starts, with a notice service of its own.
#include "support/main_window_harness.h"
#include "ui/task_list_model.h"
#include "ui/text_progress_ctrl.h"
#include "ui/toolkit/xt_button.h"
#include "ui/widget_resources.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace brelox;
using namespace brelox::testing;

namespace {

// The engines that convert: the window also asks the engine for its encoders once after its
// first paint, in a short run of its own; and an engine that has ended but is not yet reaped
// converts nothing either. A process that is ending reads an empty command line, so one read
// between its state and its command line is not counted as a conversion.
std::vector<pid_t> ConvertingEngines() {
    std::vector<pid_t> converting;
    // Each engine child is filtered by its /proc state and its command line.
    for (const pid_t pid : EngineChildren()) {
        const std::string id = std::to_string(pid);
        const auto info = ReadProcess(id);
        const std::string commandLine = ReadFile("/proc/" + id + "/cmdline");
        // /proc cmdline holds the arguments separated by NUL bytes, and find still matches
        // "-encoders" inside it. For example, an engine converting a clip to an .avi counts, while
        // one listing encoders, or in state Z, does not.
        if (info && info->state != 'Z' && !commandLine.empty() &&
            commandLine.find("-encoders") == std::string::npos) {
            converting.push_back(pid);
        }
    }
    return converting;
}

// A private connection name, so the listener's connection can be dropped by name at the end
// without touching the default session connection.
constexpr const char* kListenerConnection = "test-notice-listener";

// The notice service, as a desktop runs it: records every call it gets.
class NoticeListener : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One entry per Notify call, in arrival order.
    QStringList summaries;
    QStringList bodies;

public slots:
    // Exported under the freedesktop interface name with the Notify signature, so calls on the bus
    // reach this slot. The returned id is the running count, e.g. 1 for the first notice.
    uint Notify(const QString& application, uint replaces, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        Q_UNUSED(application);
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        summaries.append(summary);
        bodies.append(body);
        return static_cast<uint>(summaries.size());
    }
};

// A bus of the test's own, with nothing to start on demand: a desktop's notice service that
// happens to be installed must not answer in the listener's place.
class SessionBus {
public:
    // The config listens on a unix socket in the given folder and lets every user send, receive
    // and own names. dbus-daemon then runs in the foreground and prints its address on its output.
    explicit SessionBus(const QString& folder) {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("<busconfig><type>session</type><listen>unix:dir=" + folder.toUtf8() +
                       "</listen><policy context=\"default\"><allow user=\"*\"/>"
                       "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                       "<allow own=\"*\"/></policy></busconfig>");
        }
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        // Waits up to 20 s for the address line; on failure address_ stays empty, which the tests
        // check before using the bus.
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(20000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    // Kills the daemon and waits for it, so no bus outlives the test.
    ~SessionBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // Not copyable, since it owns the daemon process.
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    QString Address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// A local task with the AVI-Xvid target; every other field keeps Task's defaults.
void AddClipTask(CDuruzUduviDlg& window, const std::string& clip, const std::string& output) {
    Task task;
    task.sourcePath = clip;
    task.outputPath = output;
    task.targetFormat = "AVI-Xvid";
    window.AddTask(std::move(task));
}

// Tasks on the long clip, which the slow engine converts at its own pace.
void AddLongTasks(CDuruzUduviDlg& window, const WindowTestFiles& files, const std::string& name) {
    // Three tasks, one more than the two-at-once tests run, so one stays queued; the outputs are
    // named e.g. "stop 0.avi", "stop 1.avi" and "stop 2.avi".
    for (int i = 0; i < 3; ++i) {
        AddClipTask(window, files.longClip, files.temp / (name + ' ' + std::to_string(i) + ".avi"));
    }
}

// The run counts as ended only when Start is enabled and the window reports no active run.
bool RunEnded(CDuruzUduviDlg& window) {
    return window.Button(CDuruzUduviDlg::IDC_START)->isEnabled() && !window.IsRunActive();
}

} // namespace

class ParallelRunWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void FourFilesAtTwoAtOnceAreAllDoneAndPlayable();
    void StopEndsEveryRunningEngine();
    void TheCountChosenDuringARunTakesEffectAndIsKept();
    void NoticeArrivesWithTheCounts();
    void WithoutANoticeServiceTheRunEndsAsUsual();

private:
    std::unique_ptr<WindowTestFiles> files_;
};

void ParallelRunWindowTest::initTestCase() {
    InitWidgetResources();
    files_ = std::make_unique<WindowTestFiles>();
    // Every test here runs two conversions at once, so the whole class is skipped when fewer are
    // allowed.
    if (MaxConversionsAtOnce() < 2) {
        QSKIP("a single core allows one conversion at a time");
    }
}

void ParallelRunWindowTest::FourFilesAtTwoAtOnceAreAllDoneAndPlayable() {
    Harness harness(files_->engineDir);
    CDuruzUduviDlg& window = harness.window;
    // Set on the settings the window reads, before the run starts.
    harness.settings.ConversionsAtOnce = 2;
    window.show();
    std::vector<std::string> outputs;
    for (int i = 0; i < 4; ++i) {
        outputs.push_back(files_->temp / ("four " + std::to_string(i) + ".avi"));
        // Alternates clips: rows 0 and 2 get the medium clip, rows 1 and 3 the short one.
        AddClipTask(window, i % 2 == 0 ? files_->mediumClip : files_->shortClip, outputs.back());
    }
    window.OnStart();
    std::size_t mostEngines = 0;
    bool rowBarShown = false;
    bool batchShown = false;
    // The lambda is evaluated again on every poll for up to 120 s, so the peak engine count and
    // whether any row or the bar showed progress are sampled throughout the run.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            mostEngines = std::max(mostEngines, ConvertingEngines().size());
            for (int row = 0; row < 4; ++row) {
                // ProgressRole holds a valid value only while a row shows its percentage; after
                // the run every row must have it cleared again.
                rowBarShown = rowBarShown || window.Model()
                                                 .index(row, CTaskListModel::Status)
                                                 .data(CTaskListModel::ProgressRole)
                                                 .isValid();
            }
            batchShown = batchShown || window.ProgressBar()->GetWindowText().contains(
                                           QStringLiteral(" of 4 done"));
            return RunEnded(window);
        }(),
        120000);
    // Exactly two at the peak: the limit was reached and never exceeded.
    QCOMPARE(mostEngines, std::size_t{2});
    QVERIFY2(rowBarShown, "no row showed its own percentage");
    QVERIFY2(batchShown, "the bar never showed the batch");
    // The bar's final text and position after all four tasks are done.
    QCOMPARE(window.ProgressBar()->GetWindowText(), QStringLiteral("4 of 4 done:"));
    QCOMPARE(window.ProgressBar()->GetPos(), 100);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(Status(window, row), QStringLiteral("Done"));
        QVERIFY2(FfmpegCanRead(outputs[static_cast<std::size_t>(row)]),
                 outputs[static_cast<std::size_t>(row)].c_str());
        QVERIFY(!window.Model()
                     .index(row, CTaskListModel::Status)
                     .data(CTaskListModel::ProgressRole)
                     .isValid());
    }
}

void ParallelRunWindowTest::StopEndsEveryRunningEngine() {
    Harness harness(files_->slowEngineDir);
    CDuruzUduviDlg& window = harness.window;
    harness.settings.ConversionsAtOnce = 2;
    window.show();
    AddLongTasks(window, *files_, "stop");
    window.OnStart();
    // Waits until two engines are converting, then keeps their ids so each can be checked gone
    // after Stop.
    QTRY_COMPARE_WITH_TIMEOUT(ConvertingEngines().size(), std::size_t{2}, 20000);
    const std::vector<pid_t> engines = ConvertingEngines();
    // Waits for real progress, a position above zero or a text with time left, so that Stop comes
    // in the middle of a conversion.
    QTRY_VERIFY_WITH_TIMEOUT(
        window.ProgressBar()->GetPos() > 0 ||
            window.ProgressBar()->GetWindowText().contains(QStringLiteral("left")),
        30000);
    window.OnStop(); // returns once the waiting dialog has had its answer
    for (const pid_t engine : engines) {
        QVERIFY2(ProcessGone(engine), "an engine outlived the stop");
    }
    // No engine child remains at all, not only the two sampled.
    QVERIFY(EngineChildren().empty());
    // The two running rows show the stopped-while-encoding status; the third was never begun.
    QCOMPARE(Status(window, 0), QStringLiteral("Encoding(stoped)"));
    QCOMPARE(Status(window, 1), QStringLiteral("Encoding(stoped)"));
    QCOMPARE(Status(window, 2), QStringLiteral("Queued"));
    QTRY_VERIFY(RunEnded(window));
}

void ParallelRunWindowTest::TheCountChosenDuringARunTakesEffectAndIsKept() {
    Harness harness(files_->slowEngineDir);
    CDuruzUduviDlg& window = harness.window;
    window.show();
    AddLongTasks(window, *files_, "chosen");
    window.OnStart();
    // With no count chosen, one engine runs and the menu entry for 1 is checked.
    QTRY_COMPARE_WITH_TIMEOUT(ConvertingEngines().size(), std::size_t{1}, 20000);
    QVERIFY(window.ConversionsAtOnceEntry(1)->isChecked());

    // Choosing 2 during the run starts a second engine without waiting for the first to finish,
    // while the third task stays queued.
    window.ConversionsAtOnceEntry(2)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(ConvertingEngines().size(), std::size_t{2}, 20000);
    QCOMPARE(Status(window, 2), QStringLiteral("Queued"));
    // The choice is written both to the settings and to the store.
    QCOMPARE(harness.settings.ConversionsAtOnce, 2);
    QCOMPARE(harness.store.ReadInt("ConversionsAtOnce", 0), 2);
    QVERIFY(window.ConversionsAtOnceEntry(2)->isChecked());
    // Entries exist only for counts from 1 to MaxConversionsAtOnce(); a count outside that range
    // gives null.
    QVERIFY(window.ConversionsAtOnceEntry(0) == nullptr);
    QVERIFY(window.ConversionsAtOnceEntry(MaxConversionsAtOnce() + 1) == nullptr);
    window.OnStop();
    QTRY_VERIFY(RunEnded(window));
    QVERIFY(EngineChildren().empty());
}

void ParallelRunWindowTest::NoticeArrivesWithTheCounts() {
    // Declared before the bus, so the folder holding the socket is removed only after the daemon
    // has been killed.
    QTemporaryDir folder;
    SessionBus bus(folder.path());
    QVERIFY2(!bus.Address().isEmpty(), "dbus-daemon did not start");
    NoticeListener listener;
    {
        QDBusConnection connection =
            QDBusConnection::connectToBus(bus.Address(), QString::fromLatin1(kListenerConnection));
        QVERIFY(connection.isConnected());
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                          &listener, QDBusConnection::ExportAllSlots));
    }
    // The window under test finds this bus through the variable, which is restored when the scope
    // ends.
    const ScopedEnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS",
                                            bus.Address().toStdString());
    Harness harness(files_->engineDir);
    CDuruzUduviDlg& window = harness.window;
    harness.settings.ConversionsAtOnce = 2;
    // One task that succeeds and one whose source does not exist, giving the body "1 converted, 1
    // failed".
    AddClipTask(window, files_->shortClip, files_->temp / "noticed.avi");
    AddClipTask(window, files_->temp / "no such clip.mp4", files_->temp / "failed.avi");
    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(window), 60000);
    QCOMPARE(Status(window, 1), QStringLiteral("Error"));
    // Waits up to 20 s for the single notice after the run ends.
    QTRY_COMPARE_WITH_TIMEOUT(listener.bodies.size(), 1, 20000);
    QCOMPARE(listener.summaries.front(), QStringLiteral("Conversions finished"));
    QCOMPARE(listener.bodies.front(), QStringLiteral("1 converted, 1 failed"));

    // One task at a time ends as it always did, without a notice.
    harness.settings.ConversionsAtOnce = 1;
    // Only row 0 is queued again; row 1 keeps its Error.
    window.Tasks().SetStatus(0, status::kQueued);
    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(window), 60000);
    QTest::qWait(200); // time for a notice to arrive, had one been sent: none may
    QCOMPARE(listener.bodies.size(), 1);
    // Drops the listener's named connection before the bus daemon is killed.
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kListenerConnection));
}

// No service owns the notice name on this bus, and the run must still end with both tasks done.
void ParallelRunWindowTest::WithoutANoticeServiceTheRunEndsAsUsual() {
    QTemporaryDir folder;
    SessionBus bus(folder.path());
    QVERIFY2(!bus.Address().isEmpty(), "dbus-daemon did not start");
    const ScopedEnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS",
                                            bus.Address().toStdString());
    Harness harness(files_->engineDir);
    CDuruzUduviDlg& window = harness.window;
    harness.settings.ConversionsAtOnce = 2;
    AddClipTask(window, files_->shortClip, files_->temp / "unnoticed 1.avi");
    AddClipTask(window, files_->shortClip, files_->temp / "unnoticed 2.avi");
    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(window), 60000);
    QCOMPARE(Status(window, 0), QStringLiteral("Done"));
    QCOMPARE(Status(window, 1), QStringLiteral("Done"));
}

QTEST_MAIN(ParallelRunWindowTest)
#include "parallel_run_window_test.moc"
