#include "ui/main_window.h"

#include "encoding/command_line.h"
#include "encoding/engine_encoders.h"
#include "encoding/engine_location.h"
#include "encoding/ffmpeg_encoder.h"
#include "model/output_path_rules.h"
#include "net/connection_monitor.h"
#include "net/http_session.h"
#include "run/download_file_name.h"
#include "run/download_step.h"
#include "ui/connection_check.h"
#include "ui/dialog_units.h"
#include "ui/dlg_about.h"
#include "ui/dlg_engine_log.h"
#include "ui/download_video.h"
#include "ui/image_loader.h"
#include "ui/task_progress_delegate.h"
#include "ui/text_progress_ctrl.h"
#include "ui/toolkit/background_job.h"
#include "ui/toolkit/list_ctrl.h"
#include "ui/toolkit/message_box.h"
#include "ui/toolkit/xt_button.h"
#include "ui/web_browser.h"
#include "ui/widget_resources.h"
#include "ui/window_placement.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

namespace brelox {

namespace {

constexpr int kWidthUnits = 335;
constexpr int kHeightUnits = 222;
constexpr int kButtonLeft = 269;
constexpr int kButtonWidth = 59;
constexpr int kButtonHeight = 17;
constexpr int kBarRed = 111;
constexpr int kBarGreen = 111;
constexpr int kBarBlue = 240;
constexpr ColorRef kBarColour = Rgb(kBarRed, kBarGreen, kBarBlue);
// Over the bar's own blue the text stays white whatever the desktop's colours: a dark desktop's
// window background would be dark text on a dark blue.
constexpr ColorRef kBarTextColour = Rgb(255, 255, 255);
constexpr const char* kProgressName = "Progress";
constexpr const char* kBannerName = "Banner";
constexpr const char* kBannerDescription = "The publisher's page";

// Left, top, right, bottom: the share of the window's growth each edge follows.
constexpr CXTResizeRect kGrowBothWays{0, 0, 1, 1};
constexpr CXTResizeRect kDownAndWider{0, 1, 1, 1};
constexpr CXTResizeRect kWithRightEdge{1, 0, 1, 0};
constexpr CXTResizeRect kBottomCentre{0.5F, 1, 0.5F, 1};
// The frame a window manager draws around the window, before it has drawn it: rather too large,
// so that a window placed with it fits.
constexpr QMargins kFrameGuess{8, 40, 8, 8};

using Dlg = CDuruzUduviDlg;

struct ButtonSpec {
    Dlg::ButtonId id;
    const char* caption;
    int icon;
    void (Dlg::*action)();
    int top; // dialog units
    bool hidden;
};

// The Add URL and Setting buttons are made, share their places with Add File and About, and stay
// hidden; their enabling still follows the run.
constexpr std::array<ButtonSpec, 7> kButtons = {{
    {Dlg::IDC_DOWNLOAD, "&Download", kDownloadIcon, &Dlg::OnAddUrl, 7, true},
    {Dlg::IDC_ADD_FILE, "Add &File", kAddFileIcon, &Dlg::OnAddFile, 7, false},
    {Dlg::IDC_DELETE, "&Delete", kDeleteIcon, &Dlg::OnDelete, 28, false},
    {Dlg::IDC_START, "&Start", kStartIcon, &Dlg::OnStart, 49, false},
    {Dlg::IDC_STOP, "Sto&p", kStopIcon, &Dlg::OnStop, 70, false},
    {Dlg::IDC_SETTING, "Se&tting", kSettingsIcon, &Dlg::OnSetting, 91, true},
    {Dlg::IDC_ABOUT, "&About", kAboutIcon, &Dlg::OnAbout, 91, false},
}};

// Enabled buttons per run state, in the order of kButtons.
struct ButtonStates {
    CDuruzUduviDlg::RunState state;
    std::array<bool, 7> enabled;
};
constexpr std::array<ButtonStates, 3> kButtonStates = {{
    {CDuruzUduviDlg::RunState::StartUp, {true, true, true, true, true, true, true}},
    {CDuruzUduviDlg::RunState::Running, {false, false, false, false, true, false, false}},
    {CDuruzUduviDlg::RunState::Idle, {true, true, true, true, false, true, true}},
}};

// The task list's context menu. An entry shares the enabling of the button it stands for, so the
// menu offers nothing that changes the list or the settings while a run is active.
struct ListMenuSpec {
    Dlg::ListMenuEntry entry;
    const char* caption;
    void (Dlg::*action)();
    Dlg::ButtonId follows;
    // Entries that act on the selected rows are enabled only when some row is selected.
    bool needsSelection;
};
constexpr std::array<ListMenuSpec, 7> kListMenu = {{
    {Dlg::ListMenuEntry::AddFile, "Add File...", &Dlg::OnAddFile, Dlg::IDC_ADD_FILE, false},
    {Dlg::ListMenuEntry::AddUrl, "Add URL...", &Dlg::OnAddNetworkTask, Dlg::IDC_DOWNLOAD, false},
    {Dlg::ListMenuEntry::Delete, "Delete", &Dlg::OnDelete, Dlg::IDC_DELETE, true},
    {Dlg::ListMenuEntry::Settings, "Settings...", &Dlg::OnSetting, Dlg::IDC_SETTING, false},
    {Dlg::ListMenuEntry::Start, "Start", &Dlg::OnStart, Dlg::IDC_START, false},
    {Dlg::ListMenuEntry::Stop, "Stop", &Dlg::OnStop, Dlg::IDC_STOP, false},
    // Changes the list, so it is offered only when Delete is.
    {Dlg::ListMenuEntry::Retry, "Retry", &Dlg::OnRetry, Dlg::IDC_DELETE, true},
}};

std::size_t ButtonIndex(CDuruzUduviDlg::ButtonId id) {
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        if (kButtons[i].id == id) {
            return i;
        }
    }
    return 0;
}

std::unique_ptr<CAddFileDlg> MakeAddDialog(int mode, const MainWindowServices& services,
                                           ProfileList& profiles, QWidget* parent) {
    auto dialog = std::make_unique<CAddFileDlg>(mode, services.fileDialogs, parent);
    dialog->SetProfileList(profiles);
    dialog->SetMessageBox(services.messageBox);
    return dialog;
}

// Made from the picture itself: an icon made from the file's name looks its type up in the MIME
// database first, which the window's start-up need not wait for.
QIcon ApplicationIcon() {
    const auto image = LoadImageFromResource(kAboutIcon, QString::fromLatin1(kIconType));
    return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

bool IsDialogKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

constexpr const char* kShowLogCaption = "Show Log...";
constexpr const char* kOpenFolderCaption = "Open Folder";
constexpr const char* kPauseCaption = "Pause";
constexpr const char* kResumeCaption = "Resume";
constexpr const char* kConversionsAtOnceCaption = "Conversions at the same time";

QKeySequence PauseKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_Space);
}

QKeySequence StartKey() {
    return QKeySequence(Qt::Key_F5);
}

QKeySequence StopKey() {
    return QKeySequence(Qt::SHIFT | Qt::Key_F5);
}

// What a screen reader announces for the list: its name and how many tasks it holds.
QString TaskListName(int count) {
    return count == 1 ? QStringLiteral("Task list, 1 task")
                      : QStringLiteral("Task list, %1 tasks").arg(count);
}

// The files to offer for `paths`, in their order, a folder's video and sound files in the order
// of their names ("clip 2" before "clip 10"); the folders with none go to `emptyFolders`.
// Names as a person orders them: runs of digits by their value, letters without regard to case.
bool ComesBefore(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit()) {
                ++endA;
            }
            while (endB < b.size() && b[endB].isDigit()) {
                ++endB;
            }
            // Compared as digit strings without their leading zeros, so no length overflows.
            QStringView numberA = QStringView(a).sliced(i, endA - i);
            QStringView numberB = QStringView(b).sliced(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == QLatin1Char('0')) {
                numberA = numberA.sliced(1);
            }
            while (numberB.size() > 1 && numberB.front() == QLatin1Char('0')) {
                numberB = numberB.sliced(1);
            }
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size();
            }
            if (const int order = numberA.compare(numberB); order != 0) {
                return order < 0;
            }
            i = endA;
            j = endB;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y) {
            return x < y;
        }
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) {
        return (a.size() - i) < (b.size() - j);
    }
    return a < b;
}

std::vector<std::string> FilesToConvert(const QStringList& paths, QStringList& emptyFolders) {
    std::vector<std::string> files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            files.push_back(path.toStdString());
            continue;
        }
        QStringList names = QDir(path).entryList(QDir::Files | QDir::Readable, QDir::NoSort);
        names.removeIf([](const QString& name) { return !IsMediaFileName(name.toStdString()); });
        std::sort(names.begin(), names.end(), ComesBefore);
        if (names.isEmpty()) {
            emptyFolders.append(info.absoluteFilePath());
        }
        for (const QString& name : names) {
            files.push_back(QDir(info.absoluteFilePath()).filePath(name).toStdString());
        }
    }
    return files;
}

// The local files among dropped addresses, in their order.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

} // namespace

CDuruzUduviDlg::CDuruzUduviDlg(Settings& settings, ISettingsStore& settingsStore,
                               const MainWindowServices& services, QWidget* parent)
    : CXTResizeDialog(parent, 0, Border::Sizing), settings_(settings),
      settingsStore_(settingsStore), services_(services), model_(tasks_),
      encoder_(CreateEncoder(ENCODER_FFMPEG)),
      scheduler_(tasks_, *encoder_, settings_, host_, [] { return CreateEncoder(ENCODER_FFMPEG); }),
      waiting_([this] {
          auto dialog = std::make_unique<CDlgPureWaitng>(this);
          connect(&host_, &CWindowSchedulerHost::StopAnswered, dialog.get(),
                  &CDlgPureWaitng::OnTaskStopped, Qt::QueuedConnection);
          return dialog;
      }),
      addFile_([this] {
          auto dialog = MakeAddDialog(CAddFileDlg::kModeLocalFile, services_, profiles_, this);
          dialog->SetEngineEncoders(engineEncoders_);
          return dialog;
      }),
      addUrl_([this] {
          auto dialog = MakeAddDialog(CAddFileDlg::kModeVideoPage, services_, profiles_, this);
          dialog->SetEngineEncoders(engineEncoders_);
          // The lookup keeps its client identifier in the settings store.
          dialog->SetVideoLookup(settings_, settingsStore_);
          return dialog;
      }),
      setting_([this] { return std::make_unique<CDlgSetting>(services_.fileDialogs, this); }),
      logWindow_([this] {
          auto window = std::make_unique<CDlgEngineLog>(this);
          window->setWindowFlag(Qt::Window);
          return window;
      }),
      folderOpener_(services.urlOpener != nullptr ? *services.urlOpener : desktopOpener_),
      notifier_(services.notifier != nullptr ? *services.notifier : desktopNotifier_) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ApplicationIcon());
    setWindowTitle(QString::fromUtf8(kMainWindowTitle));
    MakeControls();
    BuildFullProfileList(profiles_);
    MakeShortcuts();
    ConnectHost();
    ApplyButtonStates(RunState::StartUp);
    PlaceWindow();
    pendingRetry_.setSingleShot(true);
    pendingRetry_.setInterval(std::chrono::milliseconds(300));
    connect(&pendingRetry_, &QTimer::timeout, this, &CDuruzUduviDlg::OfferPendingFiles);
}

// Placed before the window exists, a position is the frame's: the window manager then puts the
// title bar there, where a position given later would be the inside's, with the title bar above
// it. The size follows at the first showing, once the anchors know the controls.
void CDuruzUduviDlg::PlaceWindow() {
    const std::optional<WindowPlacement> saved = LoadWindowPlacement(settingsStore_);
    const QScreen* screen = nullptr;
    if (saved) {
        screen = QGuiApplication::screenAt(QRect(saved->framePosition, saved->size).center());
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    placement_ = PlaceInside(saved, size(), kFrameGuess, available);
    move(placement_.framePosition);
}

void CDuruzUduviDlg::SavePlacement() {
    if (isVisible() && !isMinimized() && !isMaximized()) {
        const QRect frame = frameGeometry();
        SaveWindowPlacement(settingsStore_, {frame.topLeft(), size(), frame.size()});
    }
}

CDuruzUduviDlg::~CDuruzUduviDlg() {
    encodersWake_.Raise();
    monitor_.reset();
    EndRun();
}

void CDuruzUduviDlg::MakeControls() {
    const CDialogUnits units(font());
    resize(units.Size(kWidthUnits, kHeightUnits));

    list_ = new CXTListCtrl(this);
    list_->setGeometry(units.Rect(7, 7, 258, 147));
    list_->SetTheme(xtThemeFlat);
    list_->setModel(&model_);
    // Files of one folder differ only at the end of their paths, which a cut at the end or in the
    // middle would hide: the start of the path goes first.
    list_->setTextElideMode(Qt::ElideLeft);
    list_->setItemDelegateForColumn(
        CTaskListModel::Status,
        new CTaskProgressDelegate(QColor(kBarRed, kBarGreen, kBarBlue), list_));
    for (int column = 0; column < CTaskListModel::ColumnCount; ++column) {
        list_->setColumnWidth(column, CTaskListModel::kColumnWidth);
    }
    NameTaskList();
    for (const auto changed :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(&model_, changed, this, &Dlg::NameTaskList);
    }
    connect(&model_, &QAbstractItemModel::modelReset, this, &Dlg::NameTaskList);
    MakeButtons();
    MakeListMenu();

    progress_ = new CTextProgressCtrl(this);
    progress_->setGeometry(units.Rect(7, 158, 321, 14));
    progress_->SetBarColor(kBarColour);
    progress_->SetBarTextColor(kBarTextColour);
    progress_->setAccessibleName(QString::fromLatin1(kProgressName));

    banner_ =
        new CWebBrowser2(this, services_.urlOpener, HttpSessionOptions::FromSettings(settings_));
    banner_->setGeometry(units.Rect(32, 180, 272, 35));
    banner_->setAccessibleName(QString::fromLatin1(kBannerName));
    banner_->setAccessibleDescription(QString::fromLatin1(kBannerDescription));

    list_->viewport()->setAcceptDrops(true);
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
}

// The keys work like the buttons they stand for: not at all while the button is disabled.
void CDuruzUduviDlg::MakeShortcuts() {
    auto* deleteKey = new QAction(this);
    deleteKey->setShortcut(QKeySequence::Delete);
    connect(deleteKey, &QAction::triggered, Button(IDC_DELETE), &QAbstractButton::click);
    auto* openKey = new QAction(this);
    openKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(openKey, &QAction::triggered, Button(IDC_ADD_FILE), &QAbstractButton::click);
    auto* startKey = new QAction(this);
    startKey->setShortcut(StartKey());
    connect(startKey, &QAction::triggered, Button(IDC_START), &QAbstractButton::click);
    auto* stopKey = new QAction(this);
    stopKey->setShortcut(StopKey());
    connect(stopKey, &QAction::triggered, Button(IDC_STOP), &QAbstractButton::click);
    pauseAction_ = new QAction(this);
    pauseAction_->setShortcut(PauseKey());
    connect(pauseAction_, &QAction::triggered, this, &CDuruzUduviDlg::OnPauseResume);
    for (QAction* action : {deleteKey, openKey, startKey, stopKey, pauseAction_}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

void CDuruzUduviDlg::MakeButtons() {
    const CDialogUnits units(font());
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const ButtonSpec& spec = kButtons[i];
        auto* button = new CXTButton(this);
        button->setGeometry(units.Rect(kButtonLeft, spec.top, kButtonWidth, kButtonHeight));
        button->setText(QString::fromUtf8(spec.caption));
        button->SetIconResource(spec.icon);
        button->SetTheme(xtThemeFlat);
        // Enter must not press a button: the window ignores it.
        button->setAutoDefault(false);
        button->setHidden(spec.hidden);
        connect(button, &QPushButton::clicked, this, spec.action);
        buttons_[i] = button;
    }
}

void CDuruzUduviDlg::MakeListMenu() {
    listMenu_ = new QMenu(this);
    for (const ListMenuSpec& spec : kListMenu) {
        QAction* action = listMenu_->addAction(QString::fromUtf8(spec.caption));
        connect(action, &QAction::triggered, this, spec.action);
        listMenuActions_.push_back(action);
    }
    // Shown beside their entries; the window's own actions answer the keys.
    for (const auto& [entry, key] :
         {std::pair{ListMenuEntry::Start, StartKey()}, std::pair{ListMenuEntry::Stop, StopKey()}}) {
        ListMenuAction(entry)->setShortcut(key);
        ListMenuAction(entry)->setShortcutVisibleInContextMenu(true);
    }
    MakeTaskEntries();
    MakeConversionsEntries();
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &Dlg::OnListContextMenu);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Dlg::UpdateListMenu);
}

QAction* CDuruzUduviDlg::ListMenuAction(ListMenuEntry entry) const {
    switch (entry) {
    case ListMenuEntry::ShowLog:
        return showLogEntry_;
    case ListMenuEntry::OpenFolder:
        return openFolderEntry_;
    case ListMenuEntry::Pause:
        return pauseEntry_;
    default:
        break;
    }
    for (std::size_t i = 0; i < kListMenu.size(); ++i) {
        if (kListMenu[i].entry == entry) {
            return listMenuActions_[i];
        }
    }
    return nullptr;
}

void CDuruzUduviDlg::NameTaskList() {
    list_->setAccessibleName(TaskListName(model_.rowCount()));
}

void CDuruzUduviDlg::UpdateListMenu() {
    const bool selected = list_->selectionModel()->hasSelection();
    for (std::size_t i = 0; i < kListMenu.size(); ++i) {
        const ListMenuSpec& spec = kListMenu[i];
        listMenuActions_[i]->setEnabled(Button(spec.follows)->isEnabled() &&
                                        (selected || !spec.needsSelection));
    }
    UpdateTaskEntries();
}

void CDuruzUduviDlg::OnListContextMenu(const QPoint& position) {
    menuRow_ = list_->indexAt(position).row();
    UpdateListMenu();
    listMenu_->popup(list_->viewport()->mapToGlobal(position));
}

void CDuruzUduviDlg::OpenListMenuFromKeyboard() {
    const QModelIndex current = list_->currentIndex();
    menuRow_ = current.isValid() ? current.row() : -1;
    UpdateListMenu();
    QPoint position;
    if (current.isValid()) {
        list_->scrollTo(current);
        const QRect cell = list_->visualRect(current);
        position = QPoint(cell.left(), cell.bottom());
    }
    listMenu_->popup(list_->viewport()->mapToGlobal(position));
}

void CDuruzUduviDlg::ConnectHost() {
    constexpr auto kQueued = Qt::QueuedConnection;
    connect(
        &host_, &CWindowSchedulerHost::RowStatusChanged, this,
        [this](qulonglong row, TaskStatus now) {
            model_.StatusChanged(row);
            // The list follows the run, so the task at work is always in sight.
            if ((now == status::kDownloading || now == status::kEncoding) && row < tasks_.Count()) {
                list_->scrollTo(model_.index(static_cast<int>(row), 0));
            }
        },
        kQueued);
    connect(&host_, &CWindowSchedulerHost::ProgressTextChanged, progress_,
            &CTextProgressCtrl::SetWindowText, kQueued);
    connect(
        &host_, &CWindowSchedulerHost::ProgressPositionChanged, this,
        [this](int position) { progress_->SetPos(position); }, kQueued);
    connect(
        &host_, &CWindowSchedulerHost::PercentShown, this,
        [this](bool show) { progress_->ShowPercent(show); }, kQueued);
    connect(
        &host_, &CWindowSchedulerHost::RowPausedChanged, this,
        [this](qulonglong row, bool) {
            model_.StatusChanged(row);
            UpdateTaskEntries();
        },
        kQueued);
    connect(
        &host_, &CWindowSchedulerHost::RowProgressChanged, this,
        [this](qulonglong row, int percent) { model_.SetRowProgress(row, percent); }, kQueued);
    connect(&host_, &CWindowSchedulerHost::TasksHandled, this, &Dlg::OnTasksHandled, kQueued);
    connect(
        &host_, &CWindowSchedulerHost::RunFinished, this,
        [this] {
            model_.ClearRowProgress();
            ApplyButtonStates(RunState::Idle);
        },
        kQueued);
}

void CDuruzUduviDlg::OnInitDialog() {
    CXTResizeDialog::OnInitDialog();
    SetResize(list_, kGrowBothWays);
    SetResize(progress_, kDownAndWider);
    for (CXTButton* button : buttons_) {
        SetResize(button, kWithRightEdge);
    }
    SetResize(banner_, kBottomCentre);
    if (!initialised_) {
        initialised_ = true;
        // A size given to the window takes its position for the inside's; the frame's is given
        // again after it.
        resize(placement_.size);
        if (QWindow* window = windowHandle()) {
            window->setFramePosition(placement_.framePosition);
        }
        if (!services_.bannerPage.isEmpty()) {
            // The fetch's thread would share the processor with the first paint.
            AfterFirstPaint([this] { banner_->Navigate(services_.bannerPage.toString()); });
        }
        list_->setFocus();
        AfterFirstPaint([this] { ReadEngineEncoders(); });
    }
}

void CDuruzUduviDlg::ReadEngineEncoders() {
    encodersJob_.Start(
        this,
        [engine = FindEngine(services_.programDir), wake = &encodersWake_] {
            CEngineEncoders asked;
            const std::set<std::string>* names = asked.For(engine, wake);
            return names != nullptr ? EngineEncoders(*names) : std::nullopt;
        },
        [this](EngineEncoders encoders) {
            engineEncoders_ = std::move(encoders);
            for (CAddFileDlg* dialog : {addFile_.IfMade(), addUrl_.IfMade()}) {
                if (dialog != nullptr) {
                    dialog->SetEngineEncoders(engineEncoders_);
                }
            }
        });
}

void CDuruzUduviDlg::AfterFirstPaint(std::function<void()> work) {
    if (painted_) {
        PostTo(this, std::move(work));
        return;
    }
    afterFirstPaint_.push_back(std::move(work));
}

void CDuruzUduviDlg::paintEvent(QPaintEvent* event) {
    CXTResizeDialog::paintEvent(event);
    if (painted_) {
        return;
    }
    painted_ = true;
    PostTo(this, [this] {
        for (const auto& work : std::exchange(afterFirstPaint_, {})) {
            work();
        }
    });
}

bool CDuruzUduviDlg::TestConnection(std::optional<bool> known) {
    if (!(known ? *known : RunConnectionTest(waiting_.Get(), services_.probe))) {
        services_.messageBox.Show(this, QString::fromUtf8(kNoConnectionMessage));
        return false;
    }
    monitor_ =
        std::make_unique<CConnectionMonitor>(services_.probe, services_.monitorInterval, [this] {
            PostTo(this, [this] { OnConnectionLost(); });
        });
    monitor_->Start();
    return true;
}

CXTButton* CDuruzUduviDlg::Button(ButtonId id) const {
    return buttons_[ButtonIndex(id)];
}

// The worker may leave a moment after the window has been told that the run ended, or before:
// the run counts while both say it goes on.
bool CDuruzUduviDlg::IsRunActive() const {
    return runState_ == RunState::Running && scheduler_.IsRunning();
}

void CDuruzUduviDlg::ApplyButtonStates(RunState state) {
    runState_ = state;
    for (const ButtonStates& row : kButtonStates) {
        if (row.state != state) {
            continue;
        }
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            buttons_[i]->setEnabled(row.enabled[i]);
        }
    }
    UpdateListMenu();
}

void CDuruzUduviDlg::SetLookupEndpoints(LookupEndpoints endpoints) {
    addUrl_->SetVideoLookup(settings_, settingsStore_, std::move(endpoints));
}

void CDuruzUduviDlg::AddTask(Task task) {
    BuildCommandLineWithEngine(task, FindEngine(services_.programDir));
    model_.AppendTask(std::move(task));
}

// The dialog is a window of its own, without a parent, and its result is not looked at.
void CDuruzUduviDlg::OnAddUrl() {
    CDownloadVideo dialog(services_.urlOpener);
    // Not a child, so the end of the window must close it by hand.
    connect(this, &QDialog::finished, &dialog, &QDialog::reject);
    dialog.exec();
}

void CDuruzUduviDlg::OnAddNetworkTask() {
    addUrl_->SetTakenPaths(TakenPaths());
    // A lookup that ends after the lost connection ended the window adds nothing.
    if (addUrl_->exec() != QDialog::Accepted || ending_) {
        return;
    }
    Task task;
    task.type = task_type::kNetwork;
    task.sourceUrl = addUrl_->videoAddress;
    task.outputPath = addUrl_->outputPath;
    task.sourcePath = DownloadPathFor(task.sourceUrl, task.outputPath, addUrl_->videoFileName);
    task.targetFormat = addUrl_->targetFormat;
    task.advanced = addUrl_->advanced;
    // A fresh home has no download directory yet; without it every download would fail.
    std::error_code ignored;
    std::filesystem::create_directories(settings_.DownloadDir, ignored);
    AddTask(std::move(task));
}

std::string CDuruzUduviDlg::DownloadPathFor(const std::string& videoAddress,
                                            const std::string& outputPath,
                                            const std::string& serverName) const {
    // The user's files and other tasks' inputs and outputs are passed over here; what takes
    // the name later is left alone by the download, which then moves to a fresh name.
    return UniqueDownloadPath(settings_.DownloadDir, DownloadFileName(videoAddress, serverName),
                              [this, &outputPath](const std::string& path) {
                                  return path == outputPath || DownloadNameTaken(tasks_, path);
                              });
}

std::vector<std::string> CDuruzUduviDlg::TakenPaths() const {
    std::vector<std::string> paths;
    for (std::size_t row = 0; row < tasks_.Count(); ++row) {
        paths.push_back(tasks_.At(row).sourcePath);
        paths.push_back(tasks_.At(row).outputPath);
    }
    return paths;
}

void CDuruzUduviDlg::OnAddFile() {
    AddFileFrom({});
}

int CDuruzUduviDlg::AddFileFrom(std::vector<std::string> inputs) {
    if (ending_) {
        return QDialog::Rejected;
    }
    addFile_->SetInputs(std::move(inputs));
    addFile_->SetTakenPaths(TakenPaths());
    const int result = addFile_->exec();
    if (result != QDialog::Accepted || ending_) {
        return result;
    }
    const CAddFileDlg& dialog = addFile_.Get();
    for (std::size_t i = 0; i < dialog.sourcePaths.size() && i < dialog.outputPaths.size(); ++i) {
        Task task;
        task.sourcePath = dialog.sourcePaths[i];
        task.outputPath = dialog.outputPaths[i];
        task.targetFormat = dialog.targetFormat;
        task.advanced = dialog.advanced;
        AddTask(std::move(task));
    }
    return result;
}

void CDuruzUduviDlg::OnDelete() {
    std::set<std::size_t> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        rows.insert(static_cast<std::size_t>(index.row()));
    }
    model_.RemoveRows(rows);
}

void CDuruzUduviDlg::OnStart() {
    if (tasks_.Empty()) {
        services_.messageBox.Show(this, QString::fromUtf8(kAddTaskFirstMessage));
        return;
    }
    ApplyButtonStates(RunState::Running);
    scheduler_.SetConversionsAtOnce(settings_.ConversionsAtOnce);
    if (!scheduler_.Start()) {
        ApplyButtonStates(RunState::Idle);
    }
}

void CDuruzUduviDlg::OnStop() {
    if (!IsRunActive()) {
        return;
    }
    waiting_->SetMode(CDlgPureWaitng::kStopMode);
    waiting_->SetMessage(QString::fromUtf8(kStoppingTaskMessage));
    // A run that ended meanwhile has nobody left to answer: then there is nothing to wait for.
    const StopRequestId request = scheduler_.RequestStop();
    if (request == kNoStopRequest) {
        return;
    }
    waiting_->AwaitStopAnswer(request);
    waiting_->exec();
    progress_->SetWindowText(QString());
    progress_->SetPos(0);
}

void CDuruzUduviDlg::OnRetry() {
    if (runState_ == RunState::Running) {
        return;
    }
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        const auto row = static_cast<std::size_t>(index.row());
        // A new status clears the reason of the last failure with it.
        if (tasks_.GetStatus(row) == status::kError) {
            tasks_.SetStatus(row, status::kQueued);
            model_.StatusChanged(row);
        }
    }
}

void CDuruzUduviDlg::OnSetting() {
    // The worker reads the settings without a lock, so they must not change under a run.
    if (scheduler_.IsRunning()) {
        return;
    }
    CDlgSetting& dialog = setting_.Get();
    dialog.SettingsToFields(settings_);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    dialog.FieldsToSettings(settings_);
    settings_.Save(settingsStore_);
}

void CDuruzUduviDlg::OnAbout() {
    CDlgAbout about(this, services_.urlOpener);
    about.SetInformation(AboutInformation(windowTitle()));
    about.exec();
}

bool CDuruzUduviDlg::AddDroppedFiles(const QStringList& paths) {
    if (ending_ || runState_ == RunState::Running) {
        return false;
    }
    QStringList emptyFolders;
    std::vector<std::string> inputs = FilesToConvert(paths, emptyFolders);
    if (!emptyFolders.isEmpty()) {
        services_.messageBox.Show(
            this, QString::fromUtf8(kNoMediaInFolderMessage)
                      .arg(QDir::toNativeSeparators(emptyFolders.join(QStringLiteral("\n")))));
    }
    if (!inputs.empty() && !ending_) {
        AddFileFrom(std::move(inputs));
    }
    return !ending_;
}

void CDuruzUduviDlg::OfferHandedFiles(const QStringList& paths) {
    pendingFiles_.append(paths);
    OfferPendingFiles();
}

// Files handed over while the window is busy wait for it: a run, or any dialog of its own, whose
// event loop the add dialog must not open inside.
void CDuruzUduviDlg::OfferPendingFiles() {
    if (pendingFiles_.isEmpty() || ending_) {
        return;
    }
    // The window itself runs modal when the program shows it.
    QWidget* modal = QApplication::activeModalWidget();
    if (runState_ == RunState::Running || (modal != nullptr && modal != this)) {
        pendingRetry_.start();
        return;
    }
    const QStringList files = std::exchange(pendingFiles_, {});
    AddDroppedFiles(files);
}

bool CDuruzUduviDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            OpenListMenuFromKeyboard();
            return true;
        }
    }
    if (watched == list_->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return HandleDrop(event);
        default:
            break;
        }
    }
    return CXTResizeDialog::eventFilter(watched, event);
}

// The dialogs open after the drop has ended: a modal loop inside it would hold the dragging
// program too.
bool CDuruzUduviDlg::HandleDrop(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = DroppedFiles(drop->mimeData());
    if (files.isEmpty() || runState_ == RunState::Running) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        QMetaObject::invokeMethod(
            this, [this, files] { AddDroppedFiles(files); }, Qt::QueuedConnection);
    }
    return true;
}

void CDuruzUduviDlg::MakeTaskEntries() {
    listMenu_->addSeparator();
    showLogEntry_ = listMenu_->addAction(QString::fromUtf8(kShowLogCaption), this,
                                         [this] { ShowLog(menuRow_); });
    openFolderEntry_ = listMenu_->addAction(QString::fromUtf8(kOpenFolderCaption), this,
                                            [this] { OpenFolder(menuRow_); });
    pauseEntry_ = listMenu_->addAction(QString::fromUtf8(kPauseCaption), this,
                                       [this] { PauseResume(menuRow_); });
    pauseEntry_->setShortcut(PauseKey());
    pauseEntry_->setShortcutVisibleInContextMenu(true);
}

void CDuruzUduviDlg::MakeConversionsEntries() {
    const int most = MaxConversionsAtOnce();
    if (most < 2) {
        return;
    }
    listMenu_->addSeparator();
    QMenu* counts = listMenu_->addMenu(QString::fromLatin1(kConversionsAtOnceCaption));
    auto* group = new QActionGroup(counts);
    for (int count = 1; count <= most; ++count) {
        QAction* entry = counts->addAction(QString::number(count), this,
                                           [this, count] { ChooseConversionsAtOnce(count); });
        entry->setCheckable(true);
        group->addAction(entry);
        conversionsEntries_.push_back(entry);
    }
}

QAction* CDuruzUduviDlg::ConversionsAtOnceEntry(int count) const {
    if (count < 1 || static_cast<std::size_t>(count) > conversionsEntries_.size()) {
        return nullptr;
    }
    return conversionsEntries_[static_cast<std::size_t>(count) - 1];
}

void CDuruzUduviDlg::ChooseConversionsAtOnce(int count) {
    // The worker never reads this value: a run takes its count from the scheduler, which keeps
    // it under its own lock, so it may change while a run is active.
    settings_.ConversionsAtOnce = count;
    settings_.Save(settingsStore_);
    scheduler_.SetConversionsAtOnce(count);
}

// Only the task being encoded can be paused from the menu; the key needs no row.
void CDuruzUduviDlg::UpdateTaskEntries() {
    const bool isTask = menuRow_ >= 0 && static_cast<std::size_t>(menuRow_) < tasks_.Count();
    showLogEntry_->setEnabled(isTask);
    openFolderEntry_->setEnabled(isTask);
    const bool encoding = IsEncoding(menuRow_);
    pauseEntry_->setEnabled(encoding);
    pauseEntry_->setText(QString::fromUtf8(
        encoding && scheduler_.IsPauseRequested(static_cast<std::size_t>(menuRow_))
            ? kResumeCaption
            : kPauseCaption));
    if (QAction* chosen = ConversionsAtOnceEntry(settings_.ConversionsAtOnce)) {
        chosen->setChecked(true);
    }
}

void CDuruzUduviDlg::ShowLog(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= tasks_.Count()) {
        return;
    }
    const Task& task = tasks_.At(static_cast<std::size_t>(row));
    logWindow_->SetLog(task.engineLog, QString::fromStdString(FileNameOf(task.outputPath)));
    logWindow_->show();
    logWindow_->raise();
    logWindow_->activateWindow();
}

void CDuruzUduviDlg::OpenFolder(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= tasks_.Count()) {
        return;
    }
    const QString output =
        QString::fromStdString(tasks_.At(static_cast<std::size_t>(row)).outputPath);
    const QString folder = QFileInfo(output).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        services_.messageBox.Show(this, QString::fromUtf8(kFolderMissingMessage) +
                                            QLatin1Char('\n') + QDir::toNativeSeparators(folder));
        return;
    }
    folderOpener_.Open(QUrl::fromLocalFile(folder));
}

bool CDuruzUduviDlg::IsEncoding(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < tasks_.Count() && IsRunActive() &&
           tasks_.At(static_cast<std::size_t>(row)).status == status::kEncoding;
}

void CDuruzUduviDlg::OnPauseResume() {
    const int current = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
    if (IsEncoding(current)) {
        PauseResume(current);
    } else if (IsRunActive()) {
        scheduler_.RequestPause(!scheduler_.IsPauseRequested());
    }
}

void CDuruzUduviDlg::PauseResume(int row) {
    if (IsEncoding(row)) {
        const auto task = static_cast<std::size_t>(row);
        scheduler_.RequestPause(task, !scheduler_.IsPauseRequested(task));
    }
}

// One task at a time, the bar and the list are the whole report, as they always were.
void CDuruzUduviDlg::OnTasksHandled(qulonglong converted, qulonglong failed, bool parallel) {
    if (parallel) {
        notifier_.Notify(QString::fromUtf8(kBatchEndedNotice),
                         QString::fromUtf8(kBatchCountsNotice).arg(converted).arg(failed));
    }
}

// The lookup is cancelled before the message shows: its answer must not arrive while the message
// is up, and its waiting dialog must not keep its modal loop after the window has ended.
void CDuruzUduviDlg::OnConnectionLost() {
    if (ending_) {
        return;
    }
    ending_ = true;
    if (CAddFileDlg* addUrl = addUrl_.IfMade()) {
        addUrl->CancelLookup();
    }
    services_.messageBox.Show(this, QString::fromUtf8(kConnectionLostMessage));
    EndWindow(0);
}

void CDuruzUduviDlg::keyPressEvent(QKeyEvent* event) {
    if (IsDialogKey(event->key())) {
        event->accept();
        return;
    }
    CXTResizeDialog::keyPressEvent(event);
}

// The close box ends the program at once, also during a run; the run is stopped and its worker
// ended first, so no engine outlives the window.
void CDuruzUduviDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    EndWindow(Accepted);
}

void CDuruzUduviDlg::EndRun() {
    scheduler_.RequestStop();
    scheduler_.Wait();
}

void CDuruzUduviDlg::EndWindow(int result) {
    ending_ = true;
    SavePlacement();
    EndRun();
    // No engine outlives the window, not even one still listing its encoders.
    encodersWake_.Raise();
    encodersJob_.Cancel();
    encodersJob_.Wait();
    // A dialog still open over the window (a stop in progress, the add-file dialog) ends first,
    // so that its modal loop does not keep the program alive.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }
    done(result);
}

} // namespace brelox
