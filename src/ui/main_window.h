#pragma once

#include "encoding/encoder.h"
#include "encoding/profiles.h"
#include "encoding/wake_event.h"
#include "model/settings.h"
#include "model/task_list.h"
#include "net/video_lookup.h"
#include "run/scheduler.h"
#include "ui/add_file_dlg.h"
#include "ui/desktop_notice.h"
#include "ui/dlg_engine_log.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/dlg_setting.h"
#include "ui/resize_dialog.h"
#include "ui/task_list_model.h"
#include "ui/toolkit/background_job.h"
#include "ui/toolkit/dialog_on_demand.h"
#include "ui/toolkit/url_opener.h"
#include "ui/window_placement.h"
#include "ui/window_scheduler_host.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace brelox {

class CConnectionMonitor;
class CTextProgressCtrl;
class CWebBrowser2;
class CXTButton;
class CXTListCtrl;
class IConnectivityProbe;
class IFileDialogs;
class IMessageBox;

inline constexpr const char* kMainWindowTitle = "Brelox video converter";
inline constexpr const char* kAddTaskFirstMessage = "Please add task first";
inline constexpr const char* kNoConnectionMessage =
    "Internet connection is not available, plz connect it first";
inline constexpr const char* kConnectionLostMessage =
    "Internet connection is not available, plz connect it first, then restart the program";
// %1 names the folders, one per line.
inline constexpr const char* kNoMediaInFolderMessage = "No video or sound files were found in:\n%1";
inline constexpr const char* kFolderMissingMessage =
    "The folder of the converted file does not exist:";
// The desktop notice at the end of a batch that ran several conversions at once.
inline constexpr const char* kBatchEndedNotice = "Conversions finished";
inline constexpr const char* kBatchCountsNotice = "%1 converted, %2 failed";

// What the main window talks to outside itself; a test gives its own.
struct MainWindowServices {
    IMessageBox& messageBox;
    IFileDialogs& fileDialogs;
    IConnectivityProbe& probe;
    // Where links of the banner and the about box, and the folders of converted files, open;
    // nullptr: the system's browser and file manager.
    IUrlOpener* urlOpener = nullptr;
    // The program's folder: the engine beside it is run, or else the system's FFmpeg.
    std::string programDir;
    // Empty: no banner page is fetched.
    QUrl bannerPage;
    std::chrono::milliseconds monitorInterval{2000};
    // Where the notice at the end of a batch goes; nullptr: the desktop's notice service.
    IDesktopNotifier* notifier = nullptr;
};

// The program's window: the task list, the seven action buttons, the progress bar and the banner.
// It owns everything that lives as long as the program, and runs the tasks on the scheduler. The
// user may resize it (the controls follow their anchors); it opens where and as large as it was
// left, kept on the screen, with the settings store keeping its place between runs.
class CDuruzUduviDlg : public CXTResizeDialog {
    Q_OBJECT

public:
    // The buttons by their control ids.
    enum ButtonId : int {
        IDC_DOWNLOAD = 1003,
        IDC_ADD_FILE = 1004,
        IDC_START = 1043,
        IDC_DELETE = 1044,
        IDC_SETTING = 1045,
        IDC_STOP = 1046,
        IDC_ABOUT = 1075,
    };
    // Which buttons may be pressed; the rows of the button table.
    enum class RunState { StartUp, Running, Idle };
    // The entries of the task list's context menu, in their order there.
    // The last three act on the task the menu was opened on.
    enum class ListMenuEntry {
        AddFile,
        AddUrl,
        Delete,
        Settings,
        Start,
        Stop,
        Retry,
        ShowLog,
        OpenFolder,
        Pause
    };

    // `settings` is the program's one record, read by every run; the settings action writes it
    // and saves it to `settingsStore`. Both outlive the window.
    CDuruzUduviDlg(Settings& settings, ISettingsStore& settingsStore,
                   const MainWindowServices& services, QWidget* parent = nullptr);
    ~CDuruzUduviDlg() override;

    // The connection test, shown behind the waiting dialog before the window opens. Without a
    // connection it tells the user and returns false; with one it starts the connection monitor.
    // `known` is the probe's answer when the caller has it already: then no dialog is shown.
    bool TestConnection(std::optional<bool> known = std::nullopt);

    // Where "Add URL..." looks videos up: the publisher's services unless told otherwise.
    void SetLookupEndpoints(LookupEndpoints endpoints);

    // The add path after the dialog: fills the command line and appends the task.
    void AddTask(Task task);
    // Where a video found at `videoAddress` is downloaded to: a file in the download directory
    // that neither exists nor belongs to a task of the list, nor is `outputPath`; named as its
    // server named it (`serverName`) when it did.
    std::string DownloadPathFor(const std::string& videoAddress, const std::string& outputPath,
                                const std::string& serverName = {}) const;

    CXTButton* Button(ButtonId id) const;
    CXTListCtrl* ListView() const { return list_; }
    CTextProgressCtrl* ProgressBar() const { return progress_; }
    CTaskListModel& Model() { return model_; }
    TaskList& Tasks() { return tasks_; }
    ISchedulerHost& Host() { return host_; }
    // The dialogs are made at their first use, these calls included.
    CDlgPureWaitng& WaitingDialog() { return waiting_.Get(); }
    CAddFileDlg& AddFileDialog() { return addFile_.Get(); }
    CAddFileDlg& AddUrlDialog() { return addUrl_.Get(); }
    CDlgSetting& SettingDialog() { return setting_.Get(); }
    bool IsRunActive() const;
    CDlgEngineLog& LogWindow() { return logWindow_.Get(); }
    // Ctrl+Space: pauses the task being encoded, or resumes it.
    QAction* PauseAction() const { return pauseAction_; }

    // Runs `work` from the event loop once the window has been painted for the first time, so that
    // the window is seen before it; after that first paint, as soon as the event loop comes to it.
    void AfterFirstPaint(std::function<void()> work);
    // Asks the engine for its encoders once, in the background; the add dialogs then mark the
    // formats it cannot make.
    void ReadEngineEncoders();

    // Offers the files in the add-file dialog: one with its input filled in, several in one
    // dialog as a batch. A folder stands for the video and sound files in it (not in its
    // subfolders), in the order of their names. Refused, like Add File, while a run is active,
    // and once the window is ending: then false.
    bool AddDroppedFiles(const QStringList& paths);
    // Files another start of the program handed over: offered as a drop is, at once or, while a
    // run or a dialog keeps the window busy, as soon as it is free again.
    void OfferHandedFiles(const QStringList& paths);
    // Shows the engine's output of the task's last run, following it while the task runs.
    void ShowLog(int row);
    // Opens the folder of the task's converted file in the file manager.
    void OpenFolder(int row);

    // The task list's context menu; its first entries (Start, Stop and Retry among them) are
    // enabled as the buttons they stand for, then, about the task clicked on, "Show Log...", "Open
    // Folder", and "Pause" or "Resume" (enabled on the task being encoded).
    QMenu* ListMenu() const { return listMenu_; }
    QAction* ListMenuAction(ListMenuEntry entry) const;
    // The menu's last entry, "Conversions at the same time", a choice of 1 to the number of
    // cores: unlike the settings dialog, it may be changed during a run, which takes the new count
    // from the next task that starts. Null for a count outside that range, or on one core.
    QAction* ConversionsAtOnceEntry(int count) const;

public slots:
    // The "&Download" button: the add-URL dialog that hands a video page to the publisher's site.
    void OnAddUrl();
    // Opens the add dialog in its URL mode and adds the video it found as a Network task.
    void OnAddNetworkTask();
    void OnAddFile();
    void OnDelete();
    void OnStart();
    void OnStop();
    // Puts the selected tasks that ended "Error" back in the queue, their reason cleared, so that
    // the next Start takes them up again. Refused while a run is active.
    void OnRetry();
    // The settings dialog; only OK changes the settings, and saves them at once. Refused while a
    // run is active, whose worker reads them.
    void OnSetting();
    void OnAbout();
    void OnConnectionLost();
    // Ctrl+Space: pauses or resumes the current row's task when it is being encoded, else the
    // first task being encoded.
    void OnPauseResume();

protected:
    void OnInitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Files dropped on the task list.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape and the dialog's own OK end nothing: only the close box ends the window.
    void reject() override {}
    void accept() override {}

private:
    void MakeControls();
    void MakeButtons();
    void MakeShortcuts();
    // Shows the add-file dialog with `inputs` (none: the field as it was) and adds a task for
    // each file on OK; the dialog's result. Nothing opens once the window is ending.
    int AddFileFrom(std::vector<std::string> inputs);
    void OfferPendingFiles();
    // The inputs and outputs of the listed tasks, which a new task's output must not be.
    std::vector<std::string> TakenPaths() const;
    bool HandleDrop(QEvent* event);
    void MakeListMenu();
    void MakeTaskEntries();
    void UpdateTaskEntries();
    void MakeConversionsEntries();
    // Keeps the count in the settings at once, and hands it to an active run.
    void ChooseConversionsAtOnce(int count);
    void ConnectHost();
    void ApplyButtonStates(RunState state);
    void UpdateListMenu();
    // The list's accessible name, which says how many tasks it holds.
    void NameTaskList();
    void OnListContextMenu(const QPoint& position);
    // Pauses the engine of the task at `row`, or resumes it.
    void PauseResume(int row);
    // Whether the task at `row` is being encoded in the active run.
    bool IsEncoding(int row) const;
    void OnTasksHandled(qulonglong converted, qulonglong failed, bool parallel);
    // Shift+F10 and the Menu key: the context menu at the current row.
    void OpenListMenuFromKeyboard();
    // Where the window opens: as it was left in the last run, kept on the screen, or else centred.
    void PlaceWindow();
    // Keeps the window's place and size for the next run.
    void SavePlacement();
    // Stops a run, if one is active, and waits until its worker has ended.
    void EndRun();
    // Ends the window with `result` after the run has ended and any open dialog is closed.
    void EndWindow(int result);

    Settings& settings_;
    ISettingsStore& settingsStore_;
    MainWindowServices services_;

    ProfileList profiles_;
    TaskList tasks_;
    CTaskListModel model_;
    std::unique_ptr<CEncoder> encoder_;
    CWindowSchedulerHost host_;
    // Declared after what it uses: its destructor stops the run and joins while they still exist.
    CScheduler scheduler_;

    // Made at their first use: building the window builds none of their controls.
    CDialogOnDemand<CDlgPureWaitng> waiting_;
    CDialogOnDemand<CAddFileDlg> addFile_;
    // The URL mode of the same dialog; its actions arrive with the address lookup.
    CDialogOnDemand<CAddFileDlg> addUrl_;
    CDialogOnDemand<CDlgSetting> setting_;
    // A window of its own beside this one, so that Stop stays within reach while it is open.
    CDialogOnDemand<CDlgEngineLog> logWindow_;

    CXTListCtrl* list_ = nullptr;
    std::array<CXTButton*, 7> buttons_{};
    QMenu* listMenu_ = nullptr;
    std::vector<QAction*> listMenuActions_;
    QAction* showLogEntry_ = nullptr;
    QAction* openFolderEntry_ = nullptr;
    QAction* pauseEntry_ = nullptr;
    // The entry for 1 first.
    std::vector<QAction*> conversionsEntries_;
    // The row the context menu was opened on; -1 for none.
    int menuRow_ = -1;
    CTextProgressCtrl* progress_ = nullptr;
    CWebBrowser2* banner_ = nullptr;

    QAction* pauseAction_ = nullptr;
    CDesktopUrlOpener desktopOpener_;
    IUrlOpener& folderOpener_;
    CDesktopNotifier desktopNotifier_;
    IDesktopNotifier& notifier_;

    std::unique_ptr<CConnectionMonitor> monitor_;
    // Running from Start until the run's end has reached the window; the buttons show it.
    RunState runState_ = RunState::StartUp;
    bool initialised_ = false;
    WindowPlacement placement_;
    // Set when the window starts to end (close box, lost connection): nothing opens after it.
    bool ending_ = false;
    // Handed-over files waiting for the window to be free; the timer looks again.
    QStringList pendingFiles_;
    QTimer pendingRetry_;
    bool painted_ = false;
    std::vector<std::function<void()>> afterFirstPaint_;
    EngineEncoders engineEncoders_;
    // Raised as the window goes, so that an engine slow to list its encoders is not waited for.
    CWakeEvent encodersWake_;
    // Last: it delivers to this window and is joined before anything else goes.
    CBackgroundJob encodersJob_;
};

} // namespace brelox
