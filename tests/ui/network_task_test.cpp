/*
 * Drives the main window end to end for network tasks. A local HTTP server answers the lookup and
 * serves a clip, a proxy that wants a user name and password sits in between, and the real
 * settings store and encoder run underneath. Program builds all of this in one object. Each test
 * enters settings through the settings dialog, adds a URL through the Add URL dialog, then starts
 * the run and waits for Start to come back. Status changes are collected per row from the
 * scheduler host's signal, so the whole sequence of statuses can be checked, not only the last
 * one.
 */
#include "model/qt_settings_store.h"
#include "net/connectivity.h"
#include "support/http_test_server.h"
#include "support/modal_answer.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "support/tinyproxy.h"
#include "ui/dlg_setting.h"
#include "ui/main_window.h"
#include "ui/toolkit/browse_edit.h"
#include "ui/toolkit/list_ctrl.h"
#include "ui/toolkit/tab_ctrl.h"
#include "ui/toolkit/xt_button.h"
#include "ui/widget_resources.h"
#include "ui/window_scheduler_host.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>

using namespace brelox;
using namespace brelox::testing;

namespace {

constexpr const char* kProxyUser = "brelox";
constexpr const char* kProxyPassword = "s3cret";
constexpr const char* kPage = "http://videos.example/watch?v=7";
constexpr const char* kStoreName = "network_task_test";

// Dialog controls carry their numeric id as object name; this and Edit return null when no child
// of that type has that name.
QCheckBox* Box(QWidget& page, int id) {
    return page.findChild<QCheckBox*>(QString::number(id));
}

QLineEdit* Edit(QWidget& page, int id) {
    return page.findChild<QLineEdit*>(QString::number(id));
}

// Clicks the box's mark, where Qt takes it for the box, when it is not as wanted.
void Tick(QCheckBox* box, bool ticked) {
    // Clicking only on a mismatch keeps a box that already has the wanted state from being toggled
    // the wrong way.
    if (box->isChecked() != ticked) {
        // The click lands half the box height in from its top-left corner, e.g. (8, 8) for a
        // 16-pixel-high box.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    }
    // Fails the test when the click did not actually change the state.
    QCOMPARE(box->isChecked(), ticked);
}

// Answers every connectivity query with true, so the result does not depend on the machine's
// network.
class ConnectedProbe : public IConnectivityProbe {
public:
    bool IsConnected() override { return true; }
};

// The program's parts as the application object puts them together, with the real settings
// store in a temporary home, a real server on 127.0.0.1 that plays both lookup services and
// serves the clip, and a real proxy that wants a user name and a password.
struct Program {
    // Member order matters: services is built from messageBox, fileDialogs and probe, and window
    // from settings, store and services, so all of those are declared before them. The engine's
    // folder, the parent of kEnginePath, and an empty URL go to the services.
    explicit Program(const std::string& clipBytes, std::string downloadDir)
        : downloads(std::move(downloadDir)), store(QString::fromLatin1(kStoreName)),
          services{messageBox,
                   fileDialogs,
                   probe,
                   nullptr,
                   std::filesystem::path(kEnginePath).parent_path().string(),
                   QUrl()},
          proxy(kProxyUser, kProxyPassword) {
        // The lookup reply names the clip with an encoded space, while the file itself is
        // registered under the decoded path; the first test's expected source path ends in
        // "holiday clip.mp4".
        server.ServeFile("/getvideo/", "<r><video_url>" + server.Url("/media/holiday%20clip.mp4") +
                                           "</video_url></r>");
        server.ServeFile("/media/holiday clip.mp4", clipBytes);
        // Settings are read from the store before the window is built from them.
        settings.Load(store, QDir::tempPath().toStdString());
        window = std::make_unique<CDuruzUduviDlg>(settings, store, services);
        // Both lookup endpoints point at the same server root, so whichever lookup the window
        // tries reaches the test server's /getvideo/ reply.
        window->SetLookupEndpoints({server.Url(""), server.Url("")});
        // The status signal lives on the scheduler host type, hence the cast from the window's
        // host.
        auto* host = dynamic_cast<CWindowSchedulerHost*>(&window->Host());
        QObject::connect(host, &CWindowSchedulerHost::RowStatusChanged, window.get(),
                         [this](qulonglong row, TaskStatus status) {
                             statuses[row].append(QString::fromLatin1(StatusText(status)));
                         });
    }

    // "Settings..." from the list's context menu: the proxy with its user name and password, the
    // download folder through the folder browser, and whether downloads are deleted; then OK.
    void EnterSettings(const std::string& password, bool deleteDownloaded) {
        // ModalAnswer runs this callback against the settings dialog once it is up, and Answered()
        // later tells whether it ran.
        ModalAnswer<CDlgSetting> answer([&](CDlgSetting& dialog) {
            CDlgProxySetting& proxyPage = dialog.ProxyPage();
            // Each tab is made active before its controls are clicked, so the clicks land on
            // visible widgets.
            dialog.TabControl()->SetActiveView(CDlgSetting::kProxyTab);
            Tick(Box(proxyPage, CDlgProxySetting::kUseProxyId), true);
            Edit(proxyPage, 1045)->setText(QString::fromStdString(proxy.Address()));
            Tick(Box(proxyPage, CDlgProxySetting::kNeedPasswordId), true);
            Edit(proxyPage, 1052)->setText(QString::fromLatin1(kProxyUser));
            Edit(proxyPage, 1053)->setText(QString::fromStdString(password));
            CDlgDirectorySetting& directoryPage = dialog.DirectoryPage();
            dialog.TabControl()->SetActiveView(CDlgSetting::kDirectoryTab);
            Tick(Box(directoryPage, CDlgDirectorySetting::kDeleteDownloadedId), deleteDownloaded);
            // The scripted answer is queued before the browse button is clicked, so the folder
            // browser returns the downloads folder without a real dialog.
            fileDialogs.SetNextAnswer(QString::fromStdString(downloads));
            QTest::mouseClick(directoryPage.DirectoryEdit()->BrowseButton(), Qt::LeftButton);
            // Confirms with the button whose object name is "1", which ends the dialog's modal
            // loop so trigger() below can return.
            dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        window->ListMenuAction(CDuruzUduviDlg::ListMenuEntry::Settings)->trigger();
        QVERIFY(answer.Answered());
        // The password must reach both the in-memory settings and the store under the key
        // ProxyPassWD, and the chosen folder must reach DownloadDir.
        QCOMPARE(settings.proxy.proxyPassword, password);
        QCOMPARE(settings.DownloadDir, downloads);
        QCOMPARE(store.ReadText("ProxyPassWD", ""), password);
    }

    // "Add URL..." from the list's context menu, filled in and confirmed as a user would.
    void AddUrl(const std::string& output) {
        bool confirmed = false;
        // The zero-delay timer fires inside the modal loop that trigger() starts, which is how the
        // test reaches the dialog before trigger() returns.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->findChild<QLineEdit*>(QStringLiteral("1012"))
                ->setText(QString::fromLatin1(kPage));
            dialog->findChild<QLineEdit*>(QStringLiteral("1010"))
                ->setText(QString::fromStdString(output));
            dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
            // If OK left the dialog open, confirmed stays false and the dialog is rejected so
            // trigger() can return; the proxy's log is then printed with the failure.
            confirmed = !dialog->isVisible();
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        window->ListMenuAction(CDuruzUduviDlg::ListMenuEntry::AddUrl)->trigger();
        QVERIFY2(confirmed, qPrintable(QString::fromStdString(proxy.Log())));
    }

    void RunToTheEnd() {
        window->OnStart();
        // Waits up to 60 s for Start to be enabled again, then checks that the window no longer
        // reports an active run.
        QTRY_VERIFY_WITH_TIMEOUT(window->Button(CDuruzUduviDlg::IDC_START)->isEnabled(), 60000);
        QVERIFY(!window->IsRunActive());
    }

    std::string downloads;
    CQtSettingsStore store;
    Settings settings;
    CRecordingMessageBox messageBox;
    CScriptedFileDialogs fileDialogs;
    ConnectedProbe probe;
    MainWindowServices services;
    HttpTestServer server;
    Tinyproxy proxy;
    std::unique_ptr<CDuruzUduviDlg> window;
    std::map<qulonglong, QStringList> statuses;
};

// Returns the clip length in seconds as ffprobe reports it, e.g. about 2.0 for the 2-second clip,
// or -1 when ffprobe exits non-zero.
double ProbedDuration(const std::string& path) {
    // The engine is a link to the FFmpeg that ffprobe comes with.
    const std::string ffprobe =
        (std::filesystem::canonical(kEnginePath).parent_path() / "ffprobe").string();
    std::string output;
    if (RunProgram(
            {ffprobe, "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
            &output) != 0) {
        return -1;
    }
    // atof yields 0 for output that is not a number, which fails the duration checks just as -1
    // does.
    return std::atof(output.c_str());
}

} // namespace

class NetworkTaskTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void DownloadsConvertsAndDeletesThroughTheProxy();
    void WrongProxyPasswordEndsInErrorAndRetryRunsItAfterTheFix();

private:
    // Shared by both tests: the temporary home and the bytes of a clip made once.
    std::unique_ptr<TempDir> temp_;
    std::string clipBytes_;
};

void NetworkTaskTest::initTestCase() {
    InitWidgetResources();
    temp_ = std::make_unique<TempDir>();
    // The settings store lives in the temporary home, never in the user's.
    qputenv("HOME", QByteArray::fromStdString(temp_->Path().string()));
    // The config folder moves too, so the settings file lands under the temporary folder's config.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(*temp_ / "config"));
    const std::string clip = *temp_ / "source.mp4";
    // A 2-second clip, so the converted output's duration can be checked against the 1.5 to 2.5 s
    // window.
    MakeClip(clip, 2);
    clipBytes_ = ReadFile(clip);
    QVERIFY(!clipBytes_.empty());
}

void NetworkTaskTest::DownloadsConvertsAndDeletesThroughTheProxy() {
    const std::string downloads = *temp_ / "downloads";
    Program program(clipBytes_, downloads);
    program.EnterSettings(kProxyPassword, true);
    // The settings file exists right after OK, so confirming the dialog writes the settings.
    QVERIFY(
        std::filesystem::exists(*temp_ / "config/Brelox video converter/network_task_test.conf"));
    program.window->show();
    const std::string output = *temp_ / "holiday-psp";
    program.AddUrl(output);

    QCOMPARE(program.window->Model().rowCount(), 1);
    const Task& task = program.window->Tasks().At(0);
    QCOMPARE(task.type, task_type::kNetwork);
    // The source path is the download folder plus the decoded file name from the clip URL; the
    // output gets .mp4 appended to the name typed in the dialog.
    QCOMPARE(task.sourcePath, downloads + "/holiday clip.mp4");
    QCOMPARE(task.outputPath, output + ".mp4");
    program.RunToTheEnd();

    // All three statuses in order show the task went through download and encoding before Done.
    QCOMPARE(program.statuses[0],
             (QStringList{QStringLiteral("Downloading"), QStringLiteral("Encoding"),
                          QStringLiteral("Done")}));
    QCOMPARE(program.window->Model().index(0, CTaskListModel::Status).data().toString(),
             QStringLiteral("Done"));
    const double duration = ProbedDuration(output + ".mp4");
    QVERIFY2(duration > 1.5 && duration < 2.5, qPrintable(QString::number(duration)));
    QVERIFY2(!std::filesystem::exists(task.sourcePath), "the download is deleted after converting");
    // Both the lookup and the media request appear in the proxy log, so neither went around the
    // proxy.
    const std::string log = program.proxy.Log();
    QVERIFY2(log.find("/getvideo/") != std::string::npos, log.c_str());
    QVERIFY2(log.find("/media/holiday") != std::string::npos, log.c_str());
    // No message box was shown during the whole run.
    QVERIFY(program.messageBox.shown.isEmpty());
}

void NetworkTaskTest::WrongProxyPasswordEndsInErrorAndRetryRunsItAfterTheFix() {
    const std::string downloads = *temp_ / "downloads-wrong";
    Program program(clipBytes_, downloads);
    // Both URLs are added while the proxy settings hold the correct password; the wrong one is
    // entered only after both tasks are in the list.
    program.EnterSettings(kProxyPassword, false);
    program.window->show();
    program.AddUrl(*temp_ / "first.mp4");
    program.AddUrl(*temp_ / "second.mp4");
    QCOMPARE(program.window->Model().rowCount(), 2);
    // The next download uses the changed settings at once.
    program.EnterSettings("wrong", false);
    program.RunToTheEnd();

    QCOMPARE(program.statuses[0],
             (QStringList{QStringLiteral("Downloading"), QStringLiteral("Error")}));
    // A failed task carries a non-empty reason.
    QVERIFY(!program.window->Tasks().At(0).reason.Get().empty());
    // The refusal ends the run: the second task was never begun.
    QCOMPARE(program.window->Tasks().At(1).status.Get(), status::kQueued);
    // Stop is disabled after the run, the first output was never written and the media file was
    // never requested, so the failure came at the proxy before any download.
    QVERIFY(!program.window->Button(CDuruzUduviDlg::IDC_STOP)->isEnabled());
    QVERIFY(!std::filesystem::exists(*temp_ / "first.mp4"));
    QCOMPARE(program.server.RequestCount("/media/holiday clip.mp4"), 0);

    // The password corrected in Settings, "Retry" on the failed task puts it back in the queue
    // without its reason, and the next run takes both tasks to the end.
    program.EnterSettings(kProxyPassword, false);
    CDuruzUduviDlg& window = *program.window;
    // The row is selected and the context menu requested as a right click would do it, before
    // Retry's enabled state is checked.
    window.ListView()->selectRow(0);
    const QRect cell = window.ListView()->visualRect(window.Model().index(0, 0));
    emit window.ListView()->customContextMenuRequested(cell.center());
    QAction* retry = window.ListMenuAction(CDuruzUduviDlg::ListMenuEntry::Retry);
    QVERIFY(retry->isEnabled());
    retry->trigger();
    // The menu opened by the request is closed so it does not stay up over the next run.
    window.ListMenu()->close();
    QCOMPARE(window.Tasks().At(0).status.Get(), status::kQueued);
    QVERIFY(window.Tasks().At(0).reason.Get().empty());
    program.RunToTheEnd();
    // Both rows end Done: the retried first task and the second, which had stayed queued.
    for (std::size_t row = 0; row < 2; ++row) {
        QCOMPARE(window.Tasks().At(row).status.Get(), status::kDone);
    }
    // Only a lower bound here: both outputs exist and ffprobe reads at least 1.5 s from each.
    QVERIFY(ProbedDuration(*temp_ / "first.mp4") > 1.5);
    QVERIFY(ProbedDuration(*temp_ / "second.mp4") > 1.5);
}

QTEST_MAIN(NetworkTaskTest)
#include "network_task_test.moc"
