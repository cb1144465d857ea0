// The main window's settings action against the real settings store in a home of its own, and
// its add-URL action.
#include "model/qt_settings_store.h"
#include "net/connectivity.h"
#include "net/publisher_site.h"
#include "support/http_test_server.h"
#include "support/modal_answer.h"
#include "support/recording_url_opener.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "ui/download_video.h"
#include "ui/main_window.h"
#include "ui/toolkit/browse_edit.h"
#include "ui/toolkit/tab_ctrl.h"
#include "ui/toolkit/xt_button.h"
#include "ui/widget_resources.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace brelox;
using namespace brelox::testing;

namespace {

constexpr const char* kApplicationName = "brelox";

// Connected until the test says otherwise; read on the test's and the monitor's threads.
class ScriptedProbe : public IConnectivityProbe {
public:
    bool IsConnected() override { return connected; }
    std::atomic<bool> connected{true};
};

// A home of its own for the store: its configuration and data folders live in a temporary
// directory for as long as the object.
class TemporaryHome {
public:
    TemporaryHome() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir / "config"));
    }

    QString StoreFile() const {
        return QString::fromStdString(dir / "config") +
               QStringLiteral("/Brelox video converter/%1.conf")
                   .arg(QString::fromLatin1(kApplicationName));
    }
    // What the store holds on disk, once it has written what it has pending.
    QByteArray StoreFileContents() const {
        QCoreApplication::processEvents();
        QFile file(StoreFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempDir dir;
    // Restored as it was, set or not, when the home goes.
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", dir / "data"};
};

// The program's start-up in short: the settings loaded from the real store, then the window.
struct Program {
    explicit Program(std::string programDir = {})
        : services{messageBox,
                   fileDialogs,
                   probe,
                   &opener,
                   std::move(programDir),
                   QUrl(),
                   std::chrono::milliseconds(50)} {
        settings.Load(store, LocalAppDataDirectory());
        window = std::make_unique<CDuruzUduviDlg>(settings, store, services);
    }

    TemporaryHome home;
    CQtSettingsStore store{QString::fromLatin1(kApplicationName)};
    Settings settings;
    CRecordingMessageBox messageBox;
    CScriptedFileDialogs fileDialogs;
    ScriptedProbe probe;
    RecordingUrlOpener opener;
    MainWindowServices services;
    std::unique_ptr<CDuruzUduviDlg> window;
};

// The seven values as the dialog's controls show them, in one line.
QString Shown(CDlgSetting& dialog) {
    QWidget& proxy = dialog.ProxyPage();
    QWidget& directory = dialog.DirectoryPage();
    auto box = [](QWidget& page, int id) {
        return page.findChild<QCheckBox*>(QString::number(id))->isChecked() ? QStringLiteral("1")
                                                                            : QStringLiteral("0");
    };
    auto edit = [](QWidget& page, int id) {
        return page.findChild<QLineEdit*>(QString::number(id))->text();
    };
    return QStringList{box(proxy, 1043),     edit(proxy, 1045), box(proxy, 1056),
                       edit(proxy, 1052),    edit(proxy, 1053), box(directory, 1056),
                       edit(directory, 1058)}
        .join(u'|');
}

QString Held(const Settings& s) {
    return QStringList{QString::number(s.proxy.useProxy),
                       QString::fromStdString(s.proxy.proxyAddress),
                       QString::number(s.proxy.needPassword),
                       QString::fromStdString(s.proxy.proxyUser),
                       QString::fromStdString(s.proxy.proxyPassword),
                       QString::number(s.DelDownloadedFile),
                       QString::fromStdString(s.DownloadDir)}
        .join(u'|');
}

// A click on the box's mark, where Qt takes it for the box.
void Click(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

// Changes every value on both pages as a user would, leaving the dialog open.
void ChangeEverything(CDlgSetting& dialog, CScriptedFileDialogs& fileDialogs) {
    CDlgProxySetting& proxy = dialog.ProxyPage();
    dialog.TabControl()->SetActiveView(CDlgSetting::kProxyTab);
    auto box = [](QWidget& page, int id) {
        return page.findChild<QCheckBox*>(QString::number(id));
    };
    auto edit = [](QWidget& page, int id) {
        return page.findChild<QLineEdit*>(QString::number(id));
    };
    Click(box(proxy, 1043));
    edit(proxy, 1045)->setText(QStringLiteral("127.0.0.1:8888"));
    Click(box(proxy, 1056));
    edit(proxy, 1052)->setText(QStringLiteral("bob"));
    edit(proxy, 1053)->setText(QStringLiteral("pa ss"));
    CDlgDirectorySetting& directory = dialog.DirectoryPage();
    dialog.TabControl()->SetActiveView(CDlgSetting::kDirectoryTab);
    Click(box(directory, 1056));
    fileDialogs.SetNextAnswer(QStringLiteral("/srv/videos"));
    QTest::mouseClick(directory.DirectoryEdit()->BrowseButton(), Qt::LeftButton);
}

void Press(QDialog& dialog, int id) {
    dialog.findChild<QPushButton*>(QString::number(id))->click();
}

} // namespace

class MainWindowDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitWidgetResources(); }
    void SettingOkSavesEveryValueToTheStore();
    void SettingCancelLeavesStoreAndSettingsAlone();
    void SettingIsRefusedWhileARunIsActive();
    void NextRunUsesTheConfirmedProxy();
    void AddUrlHandsTheTypedAddressToThePublisherPage();
    void ConnectionLostClosesTheAddUrlDialog();
    void ConnectionLostDuringTheLookupEndsItAndAddsNothing();
};

void MainWindowDialogsTest::SettingOkSavesEveryValueToTheStore() {
    Program program;
    const QString home = QString::fromStdString(program.home.dir / "data");
    QCOMPARE(Held(program.settings), QStringLiteral("0||0|||1|") + home);

    QString shown;
    ModalAnswer<CDlgSetting> answer([&](CDlgSetting& dialog) {
        shown = Shown(dialog);
        ChangeEverything(dialog, program.fileDialogs);
        Press(dialog, 1);
    });
    program.window->OnSetting();
    QVERIFY(answer.Answered());
    QCOMPARE(shown, QStringLiteral("0||0|||1|") + home);

    const QString expected = QStringLiteral("1|127.0.0.1:8888|1|bob|pa ss|0|/srv/videos");
    QCOMPARE(Held(program.settings), expected);
    const QByteArray file = program.home.StoreFileContents();
    for (const char* line :
         {"UseProxy=1", "ProxyAddr=127.0.0.1:8888", "NeedPassWD=1", "ProxyUser=bob",
          "ProxyPassWD=pa ss", "DelDownloadedFile=0", "DownloadDir=/srv/videos"}) {
        QVERIFY2(file.contains(line), file.constData());
    }
    // What the next start loads.
    Settings reloaded;
    CQtSettingsStore store(QString::fromLatin1(kApplicationName));
    reloaded.Load(store, "unused");
    QCOMPARE(Held(reloaded), expected);
}

void MainWindowDialogsTest::SettingCancelLeavesStoreAndSettingsAlone() {
    Program program;
    program.settings.proxy = {false, "proxy.example.net:3128", true, "alice", "s3cret"};
    program.settings.DelDownloadedFile = 1;
    program.settings.DownloadDir = "/home/alice/Downloads";
    program.settings.Save(program.store);
    const QString stored = Held(program.settings);
    const QByteArray before = program.home.StoreFileContents();
    QVERIFY(before.contains("ProxyUser=alice"));

    ModalAnswer<CDlgSetting> cancelled([&](CDlgSetting& dialog) {
        ChangeEverything(dialog, program.fileDialogs);
        Press(dialog, 2);
    });
    program.window->OnSetting();
    QVERIFY(cancelled.Answered());
    QCOMPARE(Held(program.settings), stored);
    QCOMPARE(program.home.StoreFileContents(), before);

    // The next opening shows the stored values, not what the cancelled one left.
    QString shown;
    ModalAnswer<CDlgSetting> reopened([&](CDlgSetting& dialog) {
        shown = Shown(dialog);
        QCOMPARE(dialog.TabControl()->currentIndex(), CDlgSetting::kDirectoryTab);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    program.window->OnSetting();
    QVERIFY(reopened.Answered());
    QCOMPARE(shown, stored);
    QCOMPARE(Held(program.settings), stored);
    QCOMPARE(program.home.StoreFileContents(), before);
}

// The worker reads the settings without a lock: no dialog may change them under a run.
void MainWindowDialogsTest::SettingIsRefusedWhileARunIsActive() {
    TempDir programDir;
    std::filesystem::create_symlink(std::string(kFixturesDir) + "/engine/progress-then-silence.sh",
                                    programDir / "engine");
    // The engine beside a program counts only in a build tree, which CMake marks so.
    std::ofstream(programDir.Path() / "CMakeCache.txt");
    Program program(programDir.Path().string());
    WriteFile(programDir / "clip.flv", "video");
    Task task;
    task.sourcePath = programDir / "clip.flv";
    task.outputPath = programDir / "clip.mp4";
    task.targetFormat = "MP4-PSP";
    program.window->AddTask(std::move(task));
    program.window->OnStart();
    QVERIFY(program.window->IsRunActive());
    // Into the encoding step, where the end of the test can stop it at once.
    const QModelIndex status = program.window->Model().index(0, CTaskListModel::Status);
    QTRY_COMPARE(status.data().toString(), QStringLiteral("Encoding"));
    QTest::qWait(100);

    ModalAnswer<CDlgSetting> answer([](CDlgSetting& dialog) { dialog.reject(); });
    program.window->OnSetting();
    QVERIFY(!answer.Answered());
    QVERIFY(!program.window->SettingDialog().isVisible());
}

// The runs read the window's settings, so what OK confirmed holds from the next download on.
void MainWindowDialogsTest::NextRunUsesTheConfirmedProxy() {
    HttpTestServer server;
    server.ServeFile("/clip.flv", "video");
    int deadPort = 0;
    {
        HttpTestServer gone;
        deadPort = gone.Port();
    }
    TempDir programDir;
    std::filesystem::create_symlink(std::string(kFixturesDir) + "/engine/whole-run-at-once.sh",
                                    programDir / "engine");
    // The engine beside a program counts only in a build tree, which CMake marks so.
    std::ofstream(programDir.Path() / "CMakeCache.txt");
    Program program(programDir.Path().string());
    Task task;
    task.type = task_type::kNetwork;
    task.sourceUrl = server.Url("/clip.flv");
    task.sourcePath = programDir / "clip.flv";
    task.outputPath = programDir / "clip.mp3";
    task.targetFormat = "MP3";
    program.window->AddTask(std::move(task));
    const QModelIndex status = program.window->Model().index(0, CTaskListModel::Status);
    auto confirmProxy = [&](const QString& address) {
        ModalAnswer<CDlgSetting> answer([&](CDlgSetting& dialog) {
            CDlgProxySetting& proxy = dialog.ProxyPage();
            dialog.TabControl()->SetActiveView(CDlgSetting::kProxyTab);
            auto* useProxy = proxy.findChild<QCheckBox*>(QStringLiteral("1043"));
            if (useProxy->isChecked() == address.isEmpty()) {
                Click(useProxy);
            }
            proxy.findChild<QLineEdit*>(QStringLiteral("1045"))->setText(address);
            Press(dialog, 1);
        });
        program.window->OnSetting();
        QVERIFY(answer.Answered());
    };
    auto run = [&] {
        program.window->OnStart();
        QTRY_VERIFY(program.window->Button(CDuruzUduviDlg::IDC_START)->isEnabled());
    };

    confirmProxy(QStringLiteral("127.0.0.1:%1").arg(deadPort));
    run();
    QCOMPARE(server.RequestCount("/clip.flv"), 0);
    // A failed download stays due for the next Start.
    QCOMPARE(status.data().toString(), QStringLiteral("Downloading"));

    confirmProxy(QString());
    run();
    QCOMPARE(server.RequestCount("/clip.flv"), 1);
    QVERIFY(status.data().toString() != QStringLiteral("Downloading"));
}

void MainWindowDialogsTest::AddUrlHandsTheTypedAddressToThePublisherPage() {
    Program program;
    const QString address = QStringLiteral("http://videos.example.com/watch?v=a1&list=PL9#t=42");
    QWidget* parent = program.window.get();
    ModalAnswer<CDownloadVideo> answer([&](CDownloadVideo& dialog) {
        parent = dialog.parentWidget();
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("1006")), address);
        Press(dialog, 1);
    });
    program.window->OnAddUrl();
    QVERIFY(answer.Answered());
    QCOMPARE(parent, nullptr);
    QCOMPARE(program.opener.opened.size(), 1);
    QCOMPARE(QString::fromLatin1(program.opener.opened.front().toEncoded()),
             QString::fromLatin1(kPublisherWebSite) +
                 QStringLiteral("/zevozoz/indexe.php?action=get_movie&url=") + address);
    QCOMPARE(program.window->Model().rowCount(), 0);
}

// The add-URL dialog has no parent, yet the end of the window must not wait for the user to
// close it.
void MainWindowDialogsTest::ConnectionLostClosesTheAddUrlDialog() {
    Program program;
    ModalAnswer<CDownloadVideo> answer([&](CDownloadVideo& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("1006"))
            ->setText(QStringLiteral("http://v.example.com/w?v=1"));
        program.window->OnConnectionLost();
    });
    QElapsedTimer clock;
    clock.start();
    program.window->OnAddUrl();
    QVERIFY(answer.Answered());
    QVERIFY2(clock.elapsed() < ModalAnswer<CDownloadVideo>::kLimitMs,
             "the dialog stayed open until the test's limit");
    QVERIFY(program.opener.opened.isEmpty());
    QCOMPARE(program.messageBox.shown.size(), 1);
    QCOMPARE(program.window->result(), 0);
}

// "Add URL..." waits for a lookup service that answers only once the window has ended, as a slow
// one would. The lost connection must end the lookup before its message shows and every modal
// loop at once, and the late answer must add no task and make no download folder.
void MainWindowDialogsTest::ConnectionLostDuringTheLookupEndsItAndAddsNothing() {
    Program program;
    const std::string downloads = program.home.dir / "downloads";
    program.settings.DownloadDir = downloads;
    HttpTestServer server;
    std::atomic<bool> asked{false};
    std::atomic<bool> windowEnded{false};
    const std::string video = server.Url("/clip.flv");
    server.Route("/getvideo/", [&](const httplib::Request&, httplib::Response& response) {
        asked = true;
        while (!windowEnded && !server.WaitForStop(std::chrono::milliseconds(20))) {
        }
        response.set_content("<r><video_url>" + video + "</video_url></r>", "text/xml");
    });
    CDuruzUduviDlg& window = *program.window;
    connect(&window, &QDialog::finished, this, [&] { windowEnded = true; });
    bool waitingBehindMessage = false;
    program.messageBox.onShow = [&](const QString&) {
        waitingBehindMessage =
            qobject_cast<CDlgPureWaitng*>(QApplication::activeModalWidget()) != nullptr;
    };
    window.SetLookupEndpoints({server.Url(""), server.Url("")});
    window.show();
    QVERIFY(window.TestConnection());

    QElapsedTimer sinceLost;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (asked && !sinceLost.isValid()) {
            sinceLost.start();
            program.probe.connected = false;
        }
    });
    poll.start(10);
    const QString output = QString::fromStdString(program.home.dir / "lost-lookup");
    QTimer::singleShot(0, this, [output] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("1012"))
            ->setText(QStringLiteral("http://videos.example/watch?v=7"));
        dialog->findChild<QLineEdit*>(QStringLiteral("1010"))->setText(output);
        Press(*dialog, 1);
    });
    // A modal loop that outlives the window must not hang the test.
    QTimer safety;
    connect(&safety, &QTimer::timeout, this, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            modal->done(QDialog::Rejected);
        }
    });
    safety.start(30000);
    window.ListMenuAction(CDuruzUduviDlg::ListMenuEntry::AddUrl)->trigger();

    QVERIFY2(sinceLost.isValid(), "the lookup never reached its service");
    QVERIFY2(sinceLost.elapsed() < 1000,
             qPrintable(QStringLiteral("the modal loops ended %1 ms after the connection was lost")
                            .arg(sinceLost.elapsed())));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), 0);
    QCOMPARE(program.messageBox.shown, QStringList{QString::fromUtf8(kConnectionLostMessage)});
    QVERIFY2(!waitingBehindMessage, "the lookup still ran while the message showed");
    QCOMPARE(window.Model().rowCount(), 0);
    QVERIFY2(!std::filesystem::exists(downloads), downloads.c_str());
}

QTEST_MAIN(MainWindowDialogsTest)
#include "main_window_dialogs_test.moc"
