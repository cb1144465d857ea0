#include "ui/application.h"

#include "encoding/program_path.h"
#include "model/qt_settings_store.h"
#include "net/connectivity.h"
#include "ui/connection_check.h"
#include "ui/display_check.h"
#include "ui/main_window.h"
#include "ui/publisher.h"
#include "ui/single_instance.h"
#include "ui/task_list_keeper.h"
#include "ui/toolkit/file_dialogs.h"
#include "ui/toolkit/message_box.h"
#include "ui/widget_resources.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace brelox {

CDuruzUduviApp::CDuruzUduviApp(QString applicationName, QStringList files,
                               CSingleInstance* instance)
    : applicationName_(std::move(applicationName)), files_(std::move(files)), instance_(instance) {}

int CDuruzUduviApp::Run() {
    CSystemConnectivityProbe probe;
    CEarlyConnectionAnswer early(probe);
    CQtSettingsStore store(applicationName_);
    Settings settings;
    settings.Load(store, LocalAppDataDirectory());
    store.Sync();

    CQtMessageBox messageBox;
    CQtFileDialogs fileDialogs;
    const MainWindowServices services{messageBox, fileDialogs,        probe,
                                      nullptr,    ProgramDirectory(), BannerPage()};
    // The store lives as long as the window: the settings action saves through it.
    CDuruzUduviDlg window(settings, store, services);
    // Declared after the window: it saves what is pending when it ends, while the tasks exist.
    CTaskListKeeper keeper(window.Model(), window.Tasks(),
                           CTaskListFile(DefaultTaskListPath(applicationName_)),
                           [&window] { return !window.IsRunActive(); });
    const QString restoreMessage = keeper.Restore();
    if (!window.TestConnection(early.Answer())) {
        return 1;
    }
    if (!restoreMessage.isEmpty()) {
        window.AfterFirstPaint(
            [&window, &messageBox, restoreMessage] { messageBox.Show(&window, restoreMessage); });
    }
    if (instance_) {
        QObject::connect(instance_, &CSingleInstance::FilesArrived, &window,
                         [&window](const QStringList& files) {
                             window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                             window.raise();
                             window.activateWindow();
                             if (!files.isEmpty()) {
                                 // Not from within the socket's signal: the dialogs run their
                                 // own event loops.
                                 QTimer::singleShot(0, &window, [&window, files] {
                                     window.OfferHandedFiles(files);
                                 });
                             }
                         });
    }
    if (!files_.isEmpty()) {
        // Once the window is seen, so that the dialogs open over it.
        window.AfterFirstPaint([&window, files = files_] { window.AddDroppedFiles(files); });
    }
    window.exec();
    // The window has ended its run: the list is written as it was left.
    keeper.SaveNow();
    return 0;
}

int BreloxMain(int argc, char* argv[], const std::function<void(QApplication&)>& started) {
    if (const std::string reason = MissingDisplayReason(); !reason.empty()) {
        std::fprintf(stderr, "brelox: %s\n", reason.c_str());
        return 2;
    }
    QApplication application(argc, argv);
    InitWidgetResources();
    // Lets a Wayland desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brelox.VideoConverter"));
    if (started) {
        started(application);
    }
    // Qt has taken its own options out; what is left names files to convert.
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        files.push_back(QFileInfo(arguments[i]).absoluteFilePath());
    }
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // One program per user: a later start hands its files to the first and ends.
    CSingleInstance instance(DefaultInstanceSocketPath(name));
    if (!instance.SocketPath().isEmpty()) {
        switch (instance.HandOverOrListen(files)) {
        case CSingleInstance::Outcome::HandedOver:
            return 0;
        case CSingleInstance::Outcome::Listening:
            break;
        case CSingleInstance::Outcome::Alone:
            // Another program holds the socket but did not answer: this one runs on its own.
            std::fprintf(stderr, "brelox: another start did not answer on %s\n",
                         qPrintable(instance.SocketPath()));
            break;
        }
    }
    CDuruzUduviApp program(name, std::move(files), &instance);
    return program.Run();
}

} // namespace brelox
