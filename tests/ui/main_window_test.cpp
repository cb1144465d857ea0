/*
 * Drives the main converter window (CDuruzUduviDlg) through its slots, list-menu actions and keys,
 * then checks button states, task rows and statuses, the progress bar and engine child processes.
 * Each test builds its own Harness, whose window, messageBox, settings and probe members the tests
 * use. The fixture files in files_ are made once in initTestCase and shared, so each test writes
 * under its own output names. Calls that open a modal dialog block inside that dialog's event
 * loop, so the answer is queued before the call, either with a zero-delay QTimer or with a
 * ModalAnswer.
 */
#include "model/qt_settings_store.h"
#include "net/connectivity.h"
#include "support/http_test_server.h"
#include "support/main_window_harness.h"
#include "support/modal_answer.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "ui/dlg_about.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/main_window.h"
#include "ui/text_progress_ctrl.h"
#include "ui/toolkit/list_ctrl.h"
#include "ui/toolkit/xt_button.h"
#include "ui/widget_resources.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace brelox;
using namespace brelox::testing;

namespace {

using Id = CDuruzUduviDlg::ButtonId;
// The seven button ids that the state loops walk through. A button left out of this array is never
// checked for enabled state or for geometry.
constexpr std::array<Id, 7> kAllButtons = {Id::IDC_DOWNLOAD, Id::IDC_ADD_FILE, Id::IDC_DELETE,
                                           Id::IDC_START,    Id::IDC_STOP,     Id::IDC_SETTING,
                                           Id::IDC_ABOUT};

// Counts the Paint events of the object it is installed on. eventFilter returns false, so each
// paint still reaches the window and the count only watches.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
    int paints = 0;
};

} // namespace

// QtTest runs initTestCase first and then each private slot in the order declared. A slot with a
// _data partner runs once for each row that partner adds.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void OpensWithTitleButtonsAndColumns();
    void ButtonStatesFollowTheRun();
    void StartWithoutTasksAsksForThem();
    void StopWithoutRunChangesNothing();
    void DeleteRemovesTheSelectedRows();
    void ListMenuFollowsTheRunAndTheSelection();
    void ListMenuEntriesOpenTheirDialogs();
    void AddUrlBuildsNetworkTasksWithFreeNames();
    void FailedTaskShowsItsReason();
    void RetryRequeuesTheSelectedFailedTasks();
    void ListFollowsTheRunningTask();
    void KeyboardOpensTheMenuAtTheCurrentRow_data();
    void KeyboardOpensTheMenuAtTheCurrentRow();
    void AboutShowsTitleVersionAndSite();
    void EnterAndEscapeLeaveTheWindowOpen_data();
    void EnterAndEscapeLeaveTheWindowOpen();
    void AnchorsFollowTheGrownWindow();
    void CloseDuringRunLeavesNoEngine();
    void ConnectionLostDuringRunStopsItAndEnds();
    void NoConnectionAtStartEndsBeforeTheWindowShows();
    void KnownConnectionAnswerNeedsNoWaitingDialog_data();
    void KnownConnectionAnswerNeedsNoWaitingDialog();
    void StartUpBuildsNoDialogAndWaitsForTheFirstPaint();
    void ConvertStopAndStartAgain();
    void StopAfterAClosedStopDialogWaitsForItsOwnAnswer();

private:
    // Opens the add-file dialog from the window and fills it as a user would.
    void AddThroughDialog(CDuruzUduviDlg& window, const std::string& input,
                          const std::string& output);
    // Fills the add dialog that `open` shows with the two texts and presses OK.
    void FillAddDialog(const std::function<void()>& open, const std::string& input,
                       const std::string& output);
    // Adds one MP4-PSP task for `clip` writing slow-out.mp4 and starts the run. It returns only
    // once EngineChildren() lists a process, waiting up to 20 s, so callers can stop or close
    // while the engine is really running.
    void StartSlowRun(Harness& harness, const std::string& clip);

    // Holds the engine directories, the short, medium and long clips and the temp directory that
    // every test reads from or writes into.
    std::unique_ptr<WindowTestFiles> files_;
};

void MainWindowTest::initTestCase() {
    // Widget resources are set up before any window is built.
    InitWidgetResources();
    files_ = std::make_unique<WindowTestFiles>();
}

void MainWindowTest::AddThroughDialog(CDuruzUduviDlg& window, const std::string& input,
                                      const std::string& output) {
    FillAddDialog([&] { window.OnAddFile(); }, input, output);
}

void MainWindowTest::FillAddDialog(const std::function<void()>& open, const std::string& input,
                                   const std::string& output) {
    bool filled = false;
    // A zero-delay timer fires only when an event loop runs, which here is the modal loop that
    // open() enters. The answer is therefore queued first and runs while the dialog is up.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        auto edits = dialog->findChildren<QLineEdit*>();
        // The edits are sorted by vertical position, so the upper one gets the input and the lower
        // one gets the output, whatever order findChildren returns.
        std::sort(edits.begin(), edits.end(),
                  [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
        QCOMPARE(edits.size(), 2);
        edits[0]->setText(QString::fromStdString(input));
        edits[1]->setText(QString::fromStdString(output));
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            // The caption carries the & mnemonic, so it is compared with "&OK", not "OK".
            if (button->text() == QStringLiteral("&OK")) {
                filled = true;
                button->click();
            }
        }
        // If OK left the dialog open, rejecting it lets open() return instead of blocking the
        // test.
        if (dialog->isVisible()) {
            dialog->reject(); // never leave the test waiting in a dialog
        }
    });
    open();
    // This shows only that an OK button was found and clicked. Callers check the rows themselves.
    QVERIFY(filled);
}

void MainWindowTest::StartSlowRun(Harness& harness, const std::string& clip) {
    Task task;
    task.sourcePath = clip;
    task.outputPath = files_->temp / "slow-out.mp4";
    task.targetFormat = "MP4-PSP";
    harness.window.AddTask(std::move(task));
    harness.window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(!EngineChildren().empty(), 20000);
}

// At start-up Download and Setting exist but are hidden, while the other five buttons are visible.
// Every list column is 115 wide and the bar colour is RGB 111, 111, 240.
void MainWindowTest::OpensWithTitleButtonsAndColumns() {
    Harness harness(files_->engineDir);
    harness.window.show();
    QCOMPARE(harness.window.windowTitle(), QStringLiteral("Brelox video converter"));
    const std::map<Id, QString> captions = {{Id::IDC_DOWNLOAD, QStringLiteral("&Download")},
                                            {Id::IDC_ADD_FILE, QStringLiteral("Add &File")},
                                            {Id::IDC_DELETE, QStringLiteral("&Delete")},
                                            {Id::IDC_START, QStringLiteral("&Start")},
                                            {Id::IDC_STOP, QStringLiteral("Sto&p")},
                                            {Id::IDC_SETTING, QStringLiteral("Se&tting")},
                                            {Id::IDC_ABOUT, QStringLiteral("&About")}};
    for (const auto& [id, caption] : captions) {
        QCOMPARE(harness.window.Button(id)->text(), caption);
        const bool hidden = id == Id::IDC_DOWNLOAD || id == Id::IDC_SETTING;
        QCOMPARE(harness.window.Button(id)->isVisible(), !hidden);
    }
    for (int column = 0; column < CTaskListModel::ColumnCount; ++column) {
        QCOMPARE(harness.window.ListView()->columnWidth(column), 115);
    }
    QCOMPARE(harness.window.ProgressBar()->GetBarColor(), Rgb(111, 111, 240));
}

// The slow engine keeps the run going long enough to see the mid-run state: before it all seven
// buttons are enabled, during it only Stop is, and after it every button but Stop is.
void MainWindowTest::ButtonStatesFollowTheRun() {
    Harness harness(files_->slowEngineDir);
    harness.window.show();
    for (Id id : kAllButtons) {
        QVERIFY2(harness.window.Button(id)->isEnabled(), "all enabled after start-up");
    }
    StartSlowRun(harness, files_->shortClip);
    for (Id id : kAllButtons) {
        QCOMPARE(harness.window.Button(id)->isEnabled(), id == Id::IDC_STOP);
    }
    QTRY_COMPARE_WITH_TIMEOUT(Status(harness.window, 0), QStringLiteral("Done"), 30000);
    // The row can read "Done" before the window re-enables its buttons, so this waits rather than
    // checks once.
    QTRY_VERIFY(harness.window.Button(Id::IDC_START)->isEnabled());
    for (Id id : kAllButtons) {
        QCOMPARE(harness.window.Button(id)->isEnabled(), id != Id::IDC_STOP);
    }
}

// Start on an empty list shows a single message and does not begin a run, so Start stays enabled.
void MainWindowTest::StartWithoutTasksAsksForThem() {
    Harness harness(files_->engineDir);
    harness.window.show();
    harness.window.OnStart();
    QCOMPARE(harness.messageBox.shown, QStringList{QStringLiteral("Please add task first")});
    QVERIFY(harness.window.Button(Id::IDC_START)->isEnabled());
    QVERIFY(!harness.window.IsRunActive());
}

// The bar is given text and position 100 first, so the checks can show that Stop without a run
// leaves them alone.
void MainWindowTest::StopWithoutRunChangesNothing() {
    Harness harness(files_->engineDir);
    harness.window.show();
    harness.window.ProgressBar()->SetWindowText(QStringLiteral("clip.mp4:Done:"));
    harness.window.ProgressBar()->SetPos(100);
    bool dialogShown = false;
    // If a modal dialog did come up, the timer posts Rejected to it so OnStop returns and the
    // dialogShown check fails instead of hanging.
    QTimer::singleShot(0, [&] {
        dialogShown = QApplication::activeModalWidget() != nullptr;
        if (dialogShown) {
            harness.window.WaitingDialog().PostResult(QDialog::Rejected);
        }
    });
    harness.window.OnStop();
    // Runs the zero-delay timer even when OnStop returned without entering an event loop.
    QCoreApplication::processEvents();
    QVERIFY(!dialogShown);
    QVERIFY(harness.messageBox.shown.isEmpty());
    QCOMPARE(harness.window.ProgressBar()->GetWindowText(), QStringLiteral("clip.mp4:Done:"));
    QCOMPARE(harness.window.ProgressBar()->GetPos(), 100);
    for (Id id : kAllButtons) {
        QVERIFY(harness.window.Button(id)->isEnabled());
    }
}

void MainWindowTest::DeleteRemovesTheSelectedRows() {
    Harness harness(files_->engineDir);
    harness.window.show();
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        Task task;
        task.sourcePath = files_->shortClip;
        task.outputPath = files_->temp / name;
        task.targetFormat = "MP4-PSP";
        harness.window.AddTask(std::move(task));
    }
    // With nothing selected, OnDelete removes nothing.
    harness.window.OnDelete(); // nothing selected: nothing goes
    QCOMPARE(harness.window.Model().rowCount(), 3);

    auto* selection = harness.window.ListView()->selectionModel();
    // Rows 0 and 2 are selected as whole rows, so only "b.mp4" should remain.
    for (int row : {0, 2}) {
        selection->select(harness.window.Model().index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    harness.window.OnDelete();

    QCOMPARE(harness.window.Model().rowCount(), 1);
    QCOMPARE(harness.window.Tasks().At(0).outputPath, files_->temp / "b.mp4");
    // The remaining task's command line still names b.mp4, so each row kept its own task data.
    QVERIFY(harness.window.Tasks().At(0).commandLine.find("b.mp4") != std::string::npos);
}

void MainWindowTest::ListMenuFollowsTheRunAndTheSelection() {
    using Entry = CDuruzUduviDlg::ListMenuEntry;
    Harness harness(files_->slowEngineDir);
    harness.window.show();
    CDuruzUduviDlg& window = harness.window;
    QStringList captions;
    for (QAction* action : window.ListMenu()->actions()) {
        captions.append(action->text());
    }
    QStringList expected{QStringLiteral("Add File..."), QStringLiteral("Add URL..."),
                         QStringLiteral("Delete"),      QStringLiteral("Settings..."),
                         QStringLiteral("Start"),       QStringLiteral("Stop"),
                         QStringLiteral("Retry"),       QString(),
                         QStringLiteral("Show Log..."), QStringLiteral("Open Folder"),
                         QStringLiteral("Pause")};
    // The separator and the "Conversions at the same time" entry are present only when
    // MaxConversionsAtOnce() is above 1. An empty QString stands for a separator.
    if (MaxConversionsAtOnce() > 1) {
        expected << QString() << QStringLiteral("Conversions at the same time");
    }
    QCOMPARE(captions, expected);
    // Returns the enabled flags in this fixed order: AddFile, AddUrl, Delete, Settings, Start,
    // Stop, Retry.
    auto enabled = [&] {
        QList<bool> states;
        for (Entry entry : {Entry::AddFile, Entry::AddUrl, Entry::Delete, Entry::Settings,
                            Entry::Start, Entry::Stop, Entry::Retry}) {
            states.append(window.ListMenuAction(entry)->isEnabled());
        }
        return states;
    };
    // With an empty list and no selection, only Delete and Retry are off. Stop is on even though
    // no run is going, matching the Stop button.
    QCOMPARE(enabled(),
             (QList<bool>{true, true, false, true, true, true, false})); // nothing selected

    Task task;
    task.sourcePath = files_->shortClip;
    task.outputPath = files_->temp / "menu-out.mp4";
    task.targetFormat = "MP4-PSP";
    window.AddTask(std::move(task));
    window.ListView()->selectRow(0);
    // With the queued row 0 selected, all seven entries are on, Retry included.
    QCOMPARE(enabled(), (QList<bool>{true, true, true, true, true, true, true}));

    // The menu opens where the user clicked, with its entries as they are now.
    emit window.ListView()->customContextMenuRequested(QPoint(10, 10));
    QTRY_VERIFY(window.ListMenu()->isVisible());
    window.ListMenu()->close();

    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(!EngineChildren().empty(), 20000);
    QCOMPARE(enabled(), (QList<bool>{false, false, false, false, false, true, false}));
    emit window.ListView()->customContextMenuRequested(QPoint(10, 10));
    QTRY_VERIFY(window.ListMenu()->isVisible());
    QCOMPARE(enabled(), (QList<bool>{false, false, false, false, false, true, false}));
    window.ListMenu()->close();

    QTRY_COMPARE_WITH_TIMEOUT(Status(window, 0), QStringLiteral("Done"), 30000);
    QTRY_VERIFY(window.Button(Id::IDC_START)->isEnabled());
    // After the run Stop goes off, while Delete and Retry stay on for the still-selected row.
    QCOMPARE(enabled(), (QList<bool>{true, true, true, true, true, false, true}));
    window.ListMenuAction(Entry::Delete)->trigger();
    QCOMPARE(window.Model().rowCount(), 0);
    emit window.ListView()->customContextMenuRequested(QPoint(10, 10));
    // Deleting the only row leaves nothing selected, so Delete and Retry are off again when the
    // menu is reopened.
    QCOMPARE(enabled(), (QList<bool>{true, true, false, true, true, false, false}));
    window.ListMenu()->close();
}

// Each add entry opens its own dialog instance: AddFile opens AddFileDialog() and AddUrl opens
// AddUrlDialog(). Rejecting either one adds no row.
void MainWindowTest::ListMenuEntriesOpenTheirDialogs() {
    using Entry = CDuruzUduviDlg::ListMenuEntry;
    Harness harness(files_->engineDir);
    harness.window.show();
    for (Entry entry : {Entry::AddFile, Entry::AddUrl}) {
        CAddFileDlg* opened = nullptr;
        // The lambda receives the dialog that comes up, records which one it was and rejects it,
        // so trigger() can return.
        ModalAnswer<CAddFileDlg> answer([&](CAddFileDlg& dialog) {
            opened = &dialog;
            dialog.reject();
        });
        harness.window.ListMenuAction(entry)->trigger();
        QVERIFY(answer.Answered());
        QCOMPARE(opened, entry == Entry::AddFile ? &harness.window.AddFileDialog()
                                                 : &harness.window.AddUrlDialog());
    }
    QCOMPARE(harness.window.Model().rowCount(), 0);
}

void MainWindowTest::AddUrlBuildsNetworkTasksWithFreeNames() {
    using Entry = CDuruzUduviDlg::ListMenuEntry;
    HttpTestServer server;
    // The served XML gives a video_url. Both lookup endpoints point at this server, so any lookup
    // the window makes ends up here.
    server.ServeFile("/getvideo/",
                     "<r><video_url>http://cdn.example/v/my%20clip.flv?x=1</video_url></r>");
    Harness harness(files_->engineDir);
    // Not there yet, as in a fresh home: adding makes it.
    const std::string downloads = files_->temp / "downloads";
    harness.settings.DownloadDir = downloads;
    harness.window.SetLookupEndpoints({server.Url(""), server.Url("")});
    harness.window.show();
    auto addUrl = [&] { harness.window.ListMenuAction(Entry::AddUrl)->trigger(); };

    FillAddDialog(addUrl, "http://videos.example/watch?v=1", files_->temp / "net-out");
    QCOMPARE(harness.window.Model().rowCount(), 1);
    const Task& first = harness.window.Tasks().At(0);
    QCOMPARE(first.type, task_type::kNetwork);
    QCOMPARE(first.status.Get(), status::kQueued);
    // The URL is kept as served, while the local file name is decoded and stripped of its query:
    // "my%20clip.flv?x=1" becomes "my clip.flv" in the download directory.
    QCOMPARE(first.sourceUrl, std::string("http://cdn.example/v/my%20clip.flv?x=1"));
    QCOMPARE(first.sourcePath, downloads + "/my clip.flv");
    // The output had no extension, so ".mp4" is added: "net-out" becomes "net-out.mp4". The URL
    // dialog's format is MP4-iPod and its advanced settings are copied onto the task.
    QCOMPARE(first.outputPath, files_->temp / "net-out.mp4");
    QCOMPARE(first.targetFormat, std::string("MP4-iPod"));
    QVERIFY(first.advanced == harness.window.AddUrlDialog().advanced);
    QVERIFY2(first.commandLine.find("-i \"" + first.sourcePath + "\"") != std::string::npos,
             first.commandLine.c_str());
    // The download directory did not exist before, and adding the task created it.
    QVERIFY(std::filesystem::is_directory(downloads));
    QCOMPARE(harness.window.Model().index(0, CTaskListModel::Type).data().toString(),
             QStringLiteral("Network"));
    QCOMPARE(harness.window.Model().index(0, CTaskListModel::Status).data().toString(),
             QStringLiteral("Queued"));

    // Neither the first task's download nor a file of the user may be overwritten.
    WriteFile(downloads + "/my clip (2).flv", "the user's");
    FillAddDialog(addUrl, "http://videos.example/watch?v=1", files_->temp / "net-out2.mp4");
    QCOMPARE(harness.window.Model().rowCount(), 2);
    QCOMPARE(harness.window.Tasks().At(1).sourcePath, downloads + "/my clip (3).flv");
    QCOMPARE(ReadFile(downloads + "/my clip (2).flv"), std::string("the user's"));

    // Cancel adds nothing.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    addUrl();
    QCOMPARE(harness.window.Model().rowCount(), 2);
}

// The Nokia 6600 preset asks for the amr_nb audio encoder. The task must end as "Error", with the
// reason in the status tooltip and an icon as decoration, and with no output file left behind.
void MainWindowTest::FailedTaskShowsItsReason() {
    Harness harness(files_->engineDir);
    harness.window.show();
    Task task;
    task.sourcePath = files_->shortClip;
    task.outputPath = files_->temp / "phone.3gp";
    task.targetFormat = "Mobile Phone-3GP";
    task.advanced = MakeDevicePreset("Nokia 6600"); // AMR-NB, which Debian's FFmpeg cannot write
    harness.window.AddTask(std::move(task));
    harness.window.OnStart();
    // Start being enabled again marks the end of the run.
    QTRY_VERIFY_WITH_TIMEOUT(harness.window.Button(Id::IDC_START)->isEnabled(), 30000);

    const QModelIndex status = harness.window.Model().index(0, CTaskListModel::Status);
    QCOMPARE(status.data().toString(), QStringLiteral("Error"));
    QVERIFY2(status.data(Qt::ToolTipRole).toString().contains(QStringLiteral("amr_nb")),
             qPrintable(status.data(Qt::ToolTipRole).toString()));
    QVERIFY(status.data(Qt::DecorationRole).isValid());
    QVERIFY(!std::filesystem::exists(files_->temp / "phone.3gp"));
}

// The input is missing at the first run and there at the second: Retry takes the task up again.
void MainWindowTest::RetryRequeuesTheSelectedFailedTasks() {
    using Entry = CDuruzUduviDlg::ListMenuEntry;
    Harness harness(files_->engineDir);
    harness.window.show();
    CDuruzUduviDlg& window = harness.window;
    const std::filesystem::path late = files_->temp / "retry-late.flv";
    // The input is removed so the first run fails on row 0 while row 1, using the short clip,
    // succeeds.
    std::filesystem::remove(late);
    for (const auto& [input, output] :
         {std::pair{late, files_->temp / "retry-a.mp4"},
          std::pair{std::filesystem::path(files_->shortClip), files_->temp / "retry-b.mp4"}}) {
        Task task;
        task.sourcePath = input;
        task.outputPath = output;
        task.targetFormat = "MP4-PSP";
        window.AddTask(std::move(task));
    }
    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(window.Button(Id::IDC_START)->isEnabled(), 30000);
    QCOMPARE(Status(window, 0), QStringLiteral("Error"));
    QCOMPARE(Status(window, 1), QStringLiteral("Done"));
    QVERIFY(!window.Tasks().At(0).reason.Get().empty());

    std::filesystem::copy_file(files_->shortClip, late);
    // Both rows are selected, yet Retry must requeue only the failed one. It also clears that
    // task's reason and its error icon.
    window.ListView()->selectAll();
    QVERIFY(window.ListMenuAction(Entry::Retry)->isEnabled());
    window.ListMenuAction(Entry::Retry)->trigger();
    QCOMPARE(Status(window, 0), QStringLiteral("Queued"));
    QVERIFY(window.Tasks().At(0).reason.Get().empty());
    QVERIFY(!window.Model().index(0, CTaskListModel::Status).data(Qt::DecorationRole).isValid());
    QCOMPARE(Status(window, 1), QStringLiteral("Done")); // only failed tasks go back

    window.ListMenuAction(Entry::Start)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(Status(window, 0), QStringLiteral("Done"), 30000);
    QVERIFY(std::filesystem::exists(files_->temp / "retry-a.mp4"));
    std::filesystem::remove(late);
}

void MainWindowTest::ListFollowsTheRunningTask() {
    Harness harness(files_->engineDir);
    harness.window.show();
    CDuruzUduviDlg& window = harness.window;
    // 60 rows are enough to push the last row below the viewport. The first 59 are already Done,
    // so the run converts only the last row.
    constexpr int kRows = 60;
    for (int row = 0; row < kRows; ++row) {
        Task task;
        task.sourcePath = files_->shortClip;
        task.outputPath = files_->temp / ("follow-" + std::to_string(row) + ".mp4");
        task.targetFormat = "MP4-PSP";
        // Only the last row is left to convert.
        task.status = row + 1 < kRows ? status::kDone : status::kQueued;
        window.AddTask(std::move(task));
    }
    QAbstractItemView* list = window.ListView();
    list->scrollToTop();
    // True only when the last row's cell is valid and lies wholly inside the viewport.
    auto lastInView = [&] {
        const QRect cell = list->visualRect(window.Model().index(kRows - 1, 0));
        return cell.isValid() && list->viewport()->rect().contains(cell);
    };
    QVERIFY(!lastInView());
    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(lastInView(), 30000);
    // Waits for the run to end so the harness is destroyed with no run active.
    QTRY_VERIFY_WITH_TIMEOUT(window.Button(Id::IDC_START)->isEnabled(), 30000);
}

void MainWindowTest::KeyboardOpensTheMenuAtTheCurrentRow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Shift+F10 and the Menu key are both expected to open the list menu from the keyboard.
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << Qt::KeyboardModifiers(Qt::NoModifier);
}

void MainWindowTest::KeyboardOpensTheMenuAtTheCurrentRow() {
    using Entry = CDuruzUduviDlg::ListMenuEntry;
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Harness harness(files_->engineDir);
    harness.window.show();
    CDuruzUduviDlg& window = harness.window;
    QAbstractItemView* list = window.ListView();
    for (int row = 0; row < 3; ++row) {
        Task task;
        task.sourcePath = files_->shortClip;
        task.outputPath = files_->temp / ("key-" + std::to_string(row) + ".mp4");
        task.targetFormat = "MP4-PSP";
        window.AddTask(std::move(task));
    }
    list->setFocus();
    // Row 2 is made current but not selected. ShowLog being enabled then shows that the one-task
    // entries act on the current row.
    list->setCurrentIndex(window.Model().index(2, 0));
    QTest::keyClick(list, static_cast<Qt::Key>(key), modifiers);
    QTRY_VERIFY(window.ListMenu()->isVisible());
    // The entries about one task act on the current row.
    QVERIFY(window.ListMenuAction(Entry::ShowLog)->isEnabled());
    window.ListMenu()->close();
}

void MainWindowTest::AboutShowsTitleVersionAndSite() {
    Harness harness(files_->engineDir);
    harness.window.show();
    QString shown;
    ModalAnswer<CDlgAbout> answer([&](CDlgAbout& about) {
        shown = about.Information();
        about.accept();
    });
    harness.window.OnAbout();
    QVERIFY(answer.Answered());
    // The lines of the About information are joined with "\r\n".
    QCOMPARE(shown, QStringLiteral("Brelox video converter\r\nVersion: 1.5.2\r\nWebsite: "
                                   "http://www.brelox.example"));
}

void MainWindowTest::EnterAndEscapeLeaveTheWindowOpen_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void MainWindowTest::EnterAndEscapeLeaveTheWindowOpen() {
    QFETCH(int, key);
    Harness harness(files_->engineDir);
    harness.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window));
    // The key goes to the window, the list and the About button in turn. None of them may close
    // the window or leave any modal dialog other than the window itself open.
    for (QWidget* target :
         {static_cast<QWidget*>(&harness.window), static_cast<QWidget*>(harness.window.ListView()),
          static_cast<QWidget*>(harness.window.Button(Id::IDC_ABOUT))}) {
        target->setFocus();
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        // Lets any close or dialog queued by the key show up before the checks.
        QCoreApplication::processEvents();
        QVERIFY(harness.window.isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr ||
                QApplication::activeModalWidget() == &harness.window);
    }
}

void MainWindowTest::AnchorsFollowTheGrownWindow() {
    Harness harness(files_->engineDir);
    harness.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window));
    const QRect list = harness.window.ListView()->geometry();
    const QRect bar = harness.window.ProgressBar()->geometry();
    std::map<Id, QRect> buttons;
    for (Id id : kAllButtons) {
        buttons[id] = harness.window.Button(id)->geometry();
    }
    // Growing the window by 100×40 stretches the list both ways and moves the bar down 40 while
    // widening it by 100. For example, bar.adjusted(0, 40, 100, 40) means top +40, right +100 and
    // bottom +40. The buttons only shift 100 to the right.
    harness.window.resize(harness.window.size() + QSize(100, 40));
    // The children may be laid out only after the resize event is handled, so this waits for the
    // first geometry.
    QTRY_COMPARE(harness.window.ListView()->geometry(), list.adjusted(0, 0, 100, 40));
    QCOMPARE(harness.window.ProgressBar()->geometry(), bar.adjusted(0, 40, 100, 40));
    for (Id id : kAllButtons) {
        QCOMPARE(harness.window.Button(id)->geometry(), buttons[id].translated(100, 0));
    }
}

void MainWindowTest::CloseDuringRunLeavesNoEngine() {
    Harness harness(files_->slowEngineDir);
    harness.window.show();
    StartSlowRun(harness, files_->longClip);
    // The engine pids are taken before close, because afterwards there is nothing left to list.
    const std::vector<pid_t> engines = EngineChildren();

    harness.window.close();

    QVERIFY(!harness.window.isVisible());
    QVERIFY(!harness.window.IsRunActive());
    for (pid_t pid : engines) {
        QVERIFY2(ProcessGone(pid), qPrintable(QStringLiteral("engine %1 still there").arg(pid)));
    }
    // The interrupted row keeps the status text "Encoding(stoped)" as written.
    QCOMPARE(Status(harness.window, 0), QStringLiteral("Encoding(stoped)"));
}

void MainWindowTest::ConnectionLostDuringRunStopsItAndEnds() {
    Harness harness(files_->slowEngineDir);
    // The probe still answers connected here, so the start-up check passes and the window can run.
    QVERIFY(harness.window.TestConnection());
    harness.window.show();
    StartSlowRun(harness, files_->longClip);
    const std::vector<pid_t> engines = EngineChildren();
    // The monitor asks every 50 ms here; from now on the answer is "not connected".
    harness.probe.connected = false;
    // If the window never ends itself, the timer ends it with 99 after 30 s, so a hang shows up as
    // a wrong result instead of a blocked test.
    QTimer safety;
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, &harness.window, [&] { harness.window.done(99); });
    safety.start(30000);

    // exec() blocks until the window ends itself after the probe reports the connection lost.
    // Engines must be gone and exactly one message shown.
    const int result = harness.window.exec();

    QCOMPARE(result, 0);
    QCOMPARE(harness.messageBox.shown,
             QStringList{QStringLiteral("Internet connection is not available, plz connect it "
                                        "first, then restart the program")});
    for (pid_t pid : engines) {
        QVERIFY(ProcessGone(pid));
    }
}

void MainWindowTest::NoConnectionAtStartEndsBeforeTheWindowShows() {
    Harness harness(files_->engineDir);
    // With the probe reporting no connection, TestConnection fails, the window is never shown and
    // exactly one message is shown.
    harness.probe.connected = false;
    QVERIFY(!harness.window.TestConnection());
    QVERIFY(!harness.window.isVisible());
    QCOMPARE(
        harness.messageBox.shown,
        QStringList{QStringLiteral("Internet connection is not available, plz connect it first")});
}

void MainWindowTest::KnownConnectionAnswerNeedsNoWaitingDialog_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("not connected") << false;
}

void MainWindowTest::KnownConnectionAnswerNeedsNoWaitingDialog() {
    QFETCH(bool, connected);
    Harness harness(files_->engineDir);
    // When the answer is passed in, no CDlgPureWaitng is made, and a message is shown only in the
    // not-connected case.
    QCOMPARE(harness.window.TestConnection(connected), connected);
    QVERIFY(harness.window.findChild<CDlgPureWaitng*>() == nullptr);
    QCOMPARE(harness.messageBox.shown.size(), connected ? 0 : 1);
}

// Building the window makes none of its dialogs; what waits for the window to be seen runs after
// its first paint, and once it has been painted, at once.
void MainWindowTest::StartUpBuildsNoDialogAndWaitsForTheFirstPaint() {
    Harness harness(files_->engineDir);
    QVERIFY(harness.window.findChildren<QDialog*>().isEmpty());
    PaintCounter counter;
    harness.window.installEventFilter(&counter);
    // -1 marks that the callback has not run. After show it must hold the paint count seen at that
    // moment, which must be above zero.
    int paintsBefore = -1;
    harness.window.AfterFirstPaint([&] { paintsBefore = counter.paints; });
    // Events are processed before show to prove the callback does not run until the window is
    // painted.
    QCoreApplication::processEvents();
    QCOMPARE(paintsBefore, -1);
    harness.window.show();
    QTRY_VERIFY(paintsBefore != -1);
    QVERIFY(paintsBefore > 0);
    bool later = false;
    // A callback added after the first paint must still run, though QTRY allows it to arrive
    // through the event loop.
    harness.window.AfterFirstPaint([&] { later = true; });
    QTRY_VERIFY(later);
}

void MainWindowTest::ConvertStopAndStartAgain() {
    Harness harness(files_->slowEngineDir);
    harness.window.show();
    for (int i = 0; i < 3; ++i) {
        // The outputs are given without an extension, and the dialog path adds ".mp4", as row 0's
        // "first0.mp4" shows.
        AddThroughDialog(harness.window, files_->shortClip,
                         files_->temp / ("first" + std::to_string(i)));
    }
    QCOMPARE(harness.window.Model().rowCount(), 3);
    QCOMPARE(harness.window.Tasks().At(0).outputPath, files_->temp / "first0.mp4");
    harness.window.OnStart();
    for (int row = 0; row < 3; ++row) {
        QTRY_COMPARE_WITH_TIMEOUT(Status(harness.window, row), QStringLiteral("Done"), 30000);
    }
    QTRY_VERIFY(harness.window.Button(Id::IDC_START)->isEnabled());
    // After the first batch the bar shows 100.
    QCOMPARE(harness.window.ProgressBar()->GetPos(), 100);

    // The second of these lasts long enough to be stopped in the middle.
    for (int i = 0; i < 3; ++i) {
        AddThroughDialog(harness.window, i == 1 ? files_->mediumClip : files_->shortClip,
                         files_->temp / ("second" + std::to_string(i)));
    }
    harness.window.OnStart();
    // The second batch is rows 3 to 5, and row 4 is the medium clip, long enough to be caught
    // while still encoding.
    QTRY_COMPARE_WITH_TIMEOUT(Status(harness.window, 4), QStringLiteral("Encoding"), 30000);
    harness.window.OnStop(); // returns once the worker has answered

    // OnStop has returned, so the stopped row, the untouched queued row 5 and the cleared bar can
    // be checked at once.
    QCOMPARE(Status(harness.window, 4), QStringLiteral("Encoding(stoped)"));
    QCOMPARE(Status(harness.window, 5), QStringLiteral("Queued"));
    QCOMPARE(harness.window.ProgressBar()->GetWindowText(), QString());
    QCOMPARE(harness.window.ProgressBar()->GetPos(), 0);
    QTRY_VERIFY(harness.window.Button(Id::IDC_START)->isEnabled());
    QVERIFY(!harness.window.Button(Id::IDC_STOP)->isEnabled());

    harness.window.OnStart();
    // Starting again converts row 4 from its stopped state along with the rest, and FfmpegCanRead
    // then checks each of the three outputs.
    for (int row = 3; row < 6; ++row) {
        QTRY_COMPARE_WITH_TIMEOUT(Status(harness.window, row), QStringLiteral("Done"), 30000);
    }
    QTRY_VERIFY(harness.window.Button(Id::IDC_START)->isEnabled());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(FfmpegCanRead(files_->temp / ("second" + std::to_string(i) + ".mp4")));
    }
}

// The window manager closed the first stop's waiting dialog, so its answer came while nothing
// waited; the next Stop must still wait for its own answer before it clears the bar, or the
// worker's late "Encoding(stoped)" text stays on it.
void MainWindowTest::StopAfterAClosedStopDialogWaitsForItsOwnAnswer() {
    Harness harness(files_->slowEngineDir);
    harness.window.show();
    StartSlowRun(harness, files_->longClip);
    // Closing the waiting dialog from a timer stands in for the window manager closing it while
    // the first OnStop waits.
    QTimer::singleShot(0, &harness.window, [&] { harness.window.WaitingDialog().close(); });
    harness.window.OnStop();
    QTRY_VERIFY_WITH_TIMEOUT(harness.window.Button(Id::IDC_START)->isEnabled(), 20000);
    QCOMPARE(Status(harness.window, 0), QStringLiteral("Encoding(stoped)"));

    harness.window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(!EngineChildren().empty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Status(harness.window, 0), QStringLiteral("Encoding"), 20000);
    harness.window.OnStop();
    QCOMPARE(Status(harness.window, 0), QStringLiteral("Encoding(stoped)"));
    QTRY_VERIFY_WITH_TIMEOUT(harness.window.Button(Id::IDC_START)->isEnabled(), 20000);
    // Delivers any late message from the worker before the bar is checked, so a stale
    // "Encoding(stoped)" text would show here.
    QCoreApplication::processEvents();
    QCOMPARE(harness.window.ProgressBar()->GetWindowText(), QString());
    QCOMPARE(harness.window.ProgressBar()->GetPos(), 0);
}

// QTEST_MAIN builds the QApplication and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
