// What the window offers about single tasks: files dropped on the list, the keys, the engine's
// log, the folder of a converted file, and pausing the real FFmpeg.
#include "model/qt_settings_store.h"
#include "net/connectivity.h"
#include "support/http_test_server.h"
#include "support/main_window_harness.h"
#include "support/modal_answer.h"
#include "support/recording_url_opener.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "ui/add_file_dlg.h"
#include "ui/dlg_engine_log.h"
#include "ui/main_window.h"
#include "ui/text_progress_ctrl.h"
#include "ui/toolkit/list_ctrl.h"
#include "ui/toolkit/xt_button.h"
#include "ui/widget_resources.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace brelox;
using namespace brelox::testing;

namespace {

using Entry = CDuruzUduviDlg::ListMenuEntry;

char ProcessState(pid_t pid) {
    const auto info = ReadProcess(std::to_string(pid));
    return info ? info->state : 0;
}

std::uintmax_t FileSize(const std::string& path) {
    std::error_code error;
    return std::filesystem::file_size(path, error);
}

// Waits until `read` gives the same value at three looks 1.1 s apart, longer together than a
// poll holds what it has read before it passes it on: what was on its way (a pipe's contents, a
// queued report) has arrived. False when it keeps changing for a few minutes.
template <typename Read> bool Settles(const Read& read) {
    auto last = read();
    int same = 0;
    for (int look = 0; look < 200 && same < 2; ++look) {
        QTest::qWait(1100);
        const auto now = read();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return same >= 2;
}

// Answers every showing of the add-file dialog while it lives: notes the input field, then
// confirms with the output given for that showing, or cancels when there is none.
class AddDialogAnswers : public QObject {
public:
    explicit AddDialogAnswers(QList<std::optional<QString>> outputs)
        : outputs_(std::move(outputs)) {
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start(10);
    }

    QStringList inputs;

private:
    void Poll() {
        auto* dialog = qobject_cast<CAddFileDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        inputs.append(dialog->findChild<QLineEdit*>(QStringLiteral("1012"))->text());
        const std::optional<QString> output =
            outputs_.isEmpty() ? std::nullopt : outputs_.takeFirst();
        if (output) {
            dialog->findChild<QLineEdit*>(QStringLiteral("1010"))->setText(*output);
            dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
        }
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }

    QList<std::optional<QString>> outputs_;
    QTimer poll_;
};

// Acts on each showing of the add-file dialog in turn while it lives, one step per showing; a
// showing left open by its step is cancelled, so no test waits on a window.
class AddDialogSteps : public QObject {
public:
    explicit AddDialogSteps(QList<std::function<void(CAddFileDlg&)>> steps)
        : steps_(std::move(steps)) {
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start(10);
    }

    int showings = 0;

private:
    void Poll() {
        auto* dialog = qobject_cast<CAddFileDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        ++showings;
        if (!steps_.isEmpty()) {
            steps_.takeFirst()(*dialog);
        }
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }

    QList<std::function<void(CAddFileDlg&)>> steps_;
    QTimer poll_;
};

QPushButton* DialogButton(CAddFileDlg& dialog, int id) {
    return dialog.findChild<QPushButton*>(QString::number(id));
}

// Sends a drag of `urls` over the list and drops it there, as a file manager would; whether
// the list took the drop.
bool DropOnList(CDuruzUduviDlg& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = window.ListView()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    const bool entered = enter.isAccepted();
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return entered && drop.isAccepted();
}

// Opens the list's context menu on `row` as a right click there would, and leaves it open.
void OpenMenuOn(CDuruzUduviDlg& window, int row) {
    const QRect cell = window.ListView()->visualRect(window.Model().index(row, 0));
    emit window.ListView()->customContextMenuRequested(cell.center());
}

// Whether a modal window shows up while events are handled for `ms` milliseconds.
bool ModalShownWithin(int ms) {
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            dialog->reject();
        }
    });
    watch.start(5);
    QTest::qWait(ms);
    return shown;
}

} // namespace

class MainWindowTasksTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void DroppedFilesOpenOneAddDialog();
    void DropDuringRunIsRefused();
    void CancelAddsNoneOfTheBatch();
    void LostConnectionEndsTheBatch();
    void BatchFilesEachGetTheirOwnOutput();
    void DroppedFolderOffersItsMediaFilesByName();
    void FilesHandedOverDuringARunWaitForItsEnd();
    void DropIsRefusedUntilTheEndOfTheRunReachesTheWindow();
    void DeleteKeyAndCtrlOActLikeTheirButtons();
    void LogWindowFollowsTheRealEngine();
    void OpenFolderShowsTheOutputsFolder();
    void PauseHoldsTheEngineAndResumeFinishesIt();
    void PausedTaskEndsWithNoEngineLeft_data();
    void PausedTaskEndsWithNoEngineLeft();
    void DownloadEndsPromptlyKeepingItsPartialFile_data();
    void DownloadEndsPromptlyKeepingItsPartialFile();
    void LogWindowOutlivesItsDeletedTask();

private:
    // Adds a task for `clip` and starts the run; returns once the engine runs.
    void StartRun(Harness& harness, const std::string& clip, const std::string& output);
    // Waits for progress, pauses through the menu on row 0 and returns the held engine's id.
    pid_t PauseFromMenu(Harness& harness);

    std::unique_ptr<WindowTestFiles> files_;
};

void MainWindowTasksTest::initTestCase() {
    InitWidgetResources();
    files_ = std::make_unique<WindowTestFiles>();
}

void MainWindowTasksTest::StartRun(Harness& harness, const std::string& clip,
                                   const std::string& output) {
    Task task;
    task.sourcePath = clip;
    task.outputPath = output;
    task.targetFormat = "MP4-PSP";
    harness.window.AddTask(std::move(task));
    harness.window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(!EngineChildren().empty(), 20000);
}

pid_t MainWindowTasksTest::PauseFromMenu(Harness& harness) {
    CDuruzUduviDlg& window = harness.window;
    [&] { QTRY_VERIFY_WITH_TIMEOUT(window.ProgressBar()->GetPos() > 0, 20000); }();
    OpenMenuOn(window, 0);
    QAction* pause = window.ListMenuAction(Entry::Pause);
    [&] {
        QVERIFY(pause->isEnabled());
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
    }();
    pause->trigger();
    window.ListMenu()->close();
    [&] { QTRY_COMPARE(Status(window, 0), QStringLiteral("Encoding(paused)")); }();
    const std::vector<pid_t> engines = EngineChildren();
    if (engines.size() != 1) {
        return 0;
    }
    [&] { QTRY_COMPARE(ProcessState(engines.front()), 'T'); }();
    return engines.front();
}

// Several files dropped at once open one dialog for all; a single file opens the one-file form.
void MainWindowTasksTest::DroppedFilesOpenOneAddDialog() {
    Harness harness(files_->engineDir);
    harness.window.show();
    QStringList offered;
    AddDialogSteps steps(
        {[&](CAddFileDlg& dialog) {
             offered.append(dialog.findChild<QLabel*>(QStringLiteral("1011"))->text());
             DialogButton(dialog, 1)->click();
         },
         [&](CAddFileDlg& dialog) {
             offered.append(dialog.findChild<QLabel*>(QStringLiteral("1011"))->text());
         }});

    // Only local files are taken; an address of the web is no file to add.
    QVERIFY(DropOnList(harness.window,
                       {QUrl::fromLocalFile(QString::fromStdString(files_->shortClip)),
                        QUrl(QStringLiteral("http://127.0.0.1/clip.mp4")),
                        QUrl::fromLocalFile(QString::fromStdString(files_->mediumClip))}));
    QTRY_COMPARE(steps.showings, 1);
    QCOMPARE(offered, QStringList{QStringLiteral("The 2 files to convert:")});
    QCOMPARE(harness.window.Model().rowCount(), 2);
    QCOMPARE(harness.window.Tasks().At(0).sourcePath, files_->shortClip);
    QCOMPARE(harness.window.Tasks().At(1).sourcePath, files_->mediumClip);
    QCOMPARE(Status(harness.window, 1), QStringLiteral("Queued"));

    QVERIFY(DropOnList(harness.window,
                       {QUrl::fromLocalFile(QString::fromStdString(files_->shortClip))}));
    QTRY_COMPARE(steps.showings, 2);
    QCOMPARE(offered.last(), QStringLiteral("The path of file:"));
    QCOMPARE(harness.window.Model().rowCount(), 2);

    QVERIFY2(!DropOnList(harness.window, {QUrl(QStringLiteral("http://127.0.0.1/clip.mp4"))}),
             "a drop without a local file is refused");
    QVERIFY(!ModalShownWithin(100));
}

void MainWindowTasksTest::CancelAddsNoneOfTheBatch() {
    Harness harness(files_->engineDir);
    harness.window.show();
    const QStringList batch{QString::fromStdString(files_->shortClip),
                            QString::fromStdString(files_->mediumClip),
                            QString::fromStdString(files_->longClip)};
    bool wasBatch = false;
    bool oneFileForm = false;
    AddDialogSteps steps(
        {[&](CAddFileDlg& dialog) {
             wasBatch = dialog.IsBatch();
             DialogButton(dialog, 2)->click();
         },
         [&](CAddFileDlg& dialog) {
             // Add File after a batch offers one file, as ever.
             oneFileForm = !dialog.IsBatch() &&
                           !dialog.findChild<QLineEdit*>(QStringLiteral("1012"))->isReadOnly();
         }});
    QVERIFY(harness.window.AddDroppedFiles(batch));
    QCOMPARE(steps.showings, 1);
    QVERIFY(wasBatch);
    QCOMPARE(harness.window.Model().rowCount(), 0);
    harness.window.OnAddFile();
    QCOMPARE(steps.showings, 2);
    QVERIFY(oneFileForm);
    QCOMPARE(harness.window.Model().rowCount(), 0);
}

// The lost connection ends the window while the batch's dialog shows: nothing of it may be added
// to a window that is gone, nor open over it.
void MainWindowTasksTest::LostConnectionEndsTheBatch() {
    Harness harness(files_->engineDir);
    harness.window.show();
    AddDialogSteps steps({[&](CAddFileDlg& dialog) {
        harness.window.OnConnectionLost();
        if (dialog.isVisible()) {
            DialogButton(dialog, 1)->click();
        }
    }});
    QVERIFY(!harness.window.AddDroppedFiles({QString::fromStdString(files_->shortClip),
                                             QString::fromStdString(files_->mediumClip),
                                             QString::fromStdString(files_->longClip)}));
    QCOMPARE(steps.showings, 1);
    QCOMPARE(harness.messageBox.shown.size(), 1);
    QCOMPARE(harness.window.Model().rowCount(), 0);
    QVERIFY(!harness.window.isVisible());
    harness.window.OnAddFile();
    harness.window.OfferHandedFiles({QString::fromStdString(files_->shortClip)});
    QVERIFY(!ModalShownWithin(100));
    QCOMPARE(steps.showings, 1);
}

// Enter alone adds every file of a batch, each with an output of its own, never one a listed
// task took; one file dropped twice gets two outputs.
void MainWindowTasksTest::BatchFilesEachGetTheirOwnOutput() {
    Harness harness(files_->engineDir);
    harness.window.show();
    const QString shortClip = QString::fromStdString(files_->shortClip);
    const auto in = [&](const char* name) { return files_->temp / name; };
    Task listed;
    listed.sourcePath = files_->mediumClip;
    listed.outputPath = in("medium (2).mp4");
    listed.targetFormat = "MP4-PSP";
    harness.window.AddTask(std::move(listed));
    AddDialogSteps steps({[&](CAddFileDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); }});
    QVERIFY(harness.window.AddDroppedFiles(
        {shortClip, QString::fromStdString(files_->mediumClip), shortClip}));
    QCOMPARE(steps.showings, 1);
    QCOMPARE(harness.window.Model().rowCount(), 4);
    const std::vector<std::string> outputs = {in("short (2).mp4"), in("medium (3).mp4"),
                                              in("short (3).mp4")};
    for (int row = 1; row < 4; ++row) {
        QCOMPARE(harness.window.Tasks().At(row).outputPath, outputs[row - 1]);
        QCOMPARE(harness.window.Tasks().At(row).targetFormat, std::string("MP4-iPod"));
    }
}

// A folder stands for its video and sound files, in the order of their names, numbers counted
// as numbers; other files and subfolders stay out. A folder without any says so and adds none.
void MainWindowTasksTest::DroppedFolderOffersItsMediaFilesByName() {
    Harness harness(files_->engineDir);
    harness.window.show();
    const TempDir folder;
    std::filesystem::create_directory(folder.Path() / "sub");
    for (const char* name :
         {"clip 10.mp4", "clip 2.MKV", "notes.txt", "Clip 1.avi", "sub/inner.mp4"}) {
        WriteFile(folder / name, "video");
    }
    const TempDir empty;
    WriteFile(empty / "readme.txt", "text");
    QStringList offered;
    AddDialogSteps steps({[&](CAddFileDlg& dialog) {
        offered.append(dialog.findChild<QLineEdit*>(QStringLiteral("1012"))->text());
        DialogButton(dialog, 1)->click();
    }});
    QVERIFY(harness.window.AddDroppedFiles({QString::fromStdString(folder.Path().string()),
                                            QString::fromStdString(empty.Path().string())}));
    QCOMPARE(offered, QStringList{QStringLiteral("Clip 1.avi; clip 2.MKV; clip 10.mp4")});
    QCOMPARE(harness.window.Model().rowCount(), 3);
    QCOMPARE(harness.window.Tasks().At(0).sourcePath, folder / "Clip 1.avi");
    QCOMPARE(harness.messageBox.shown,
             QStringList{QStringLiteral("No video or sound files were found in:\n") +
                         QString::fromStdString(empty.Path().string())});

    QVERIFY(harness.window.AddDroppedFiles({QString::fromStdString(empty.Path().string())}));
    QCOMPARE(steps.showings, 1);
    QCOMPARE(harness.window.Model().rowCount(), 3);
}

// A second start hands files over while a run is active: they wait for the run's end, and then
// open the add dialog, rather than being lost.
void MainWindowTasksTest::FilesHandedOverDuringARunWaitForItsEnd() {
    Harness harness(files_->engineDir);
    harness.window.show();
    StartRun(harness, files_->shortClip, files_->temp / "handed-run.mp4");
    QStringList offered;
    AddDialogSteps steps({[&](CAddFileDlg& dialog) {
        offered.append(dialog.findChild<QLineEdit*>(QStringLiteral("1012"))->text());
    }});
    harness.window.OfferHandedFiles({QString::fromStdString(files_->mediumClip)});
    QCOMPARE(steps.showings, 0);
    QTRY_COMPARE_WITH_TIMEOUT(Status(harness.window, 0), QStringLiteral("Done"), 30000);
    QTRY_COMPARE(offered, QStringList{QString::fromStdString(files_->mediumClip)});
}

void MainWindowTasksTest::DropDuringRunIsRefused() {
    Harness harness(files_->slowEngineDir);
    harness.window.show();
    StartRun(harness, files_->mediumClip, files_->temp / "run-out.mp4");
    QVERIFY(!DropOnList(harness.window,
                        {QUrl::fromLocalFile(QString::fromStdString(files_->shortClip))}));
    QVERIFY(!ModalShownWithin(200));
    QCOMPARE(harness.window.Model().rowCount(), 1);
    QVERIFY(!harness.window.AddDroppedFiles({QString::fromStdString(files_->shortClip)}));
}

// The worker can be gone while its last report still waits for the window: the window still
// shows the run, and it refuses a drop as its Add File button does; Stop has nothing to stop.
void MainWindowTasksTest::DropIsRefusedUntilTheEndOfTheRunReachesTheWindow() {
    Harness harness(files_->engineDir);
    harness.window.show();
    Task task;
    task.sourcePath = files_->shortClip;
    task.outputPath = files_->temp / "finished.mp4";
    task.targetFormat = "MP4-PSP";
    harness.window.AddTask(std::move(task));
    harness.window.Tasks().SetStatus(0, status::kDone); // the run passes it over and ends at once
    const QList<QUrl> drop = {QUrl::fromLocalFile(QString::fromStdString(files_->shortClip))};

    harness.window.OnStart();
    // No events are handled here, so the end of the run cannot reach the window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (harness.window.IsRunActive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    QVERIFY(!harness.window.IsRunActive());
    QVERIFY(!harness.window.Button(CDuruzUduviDlg::IDC_ADD_FILE)->isEnabled());
    QVERIFY(!DropOnList(harness.window, drop));
    QVERIFY(!harness.window.AddDroppedFiles({drop.front().toLocalFile()}));
    harness.window.OnStop();
    QVERIFY(!ModalShownWithin(100));

    QTRY_VERIFY(harness.window.Button(CDuruzUduviDlg::IDC_ADD_FILE)->isEnabled());
    AddDialogAnswers answers({std::nullopt});
    QVERIFY(DropOnList(harness.window, drop));
    QTRY_COMPARE(answers.inputs, QStringList{drop.front().toLocalFile()});
}

void MainWindowTasksTest::DeleteKeyAndCtrlOActLikeTheirButtons() {
    Harness harness(files_->slowEngineDir);
    CDuruzUduviDlg& window = harness.window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        Task task;
        task.sourcePath = files_->mediumClip;
        task.outputPath = files_->temp / name;
        task.targetFormat = "MP4-PSP";
        window.AddTask(std::move(task));
    }
    window.ListView()->setFocus();
    window.ListView()->selectRow(1);
    QTest::keyClick(window.ListView(), Qt::Key_Delete);
    QCOMPARE(window.Model().rowCount(), 2);
    QCOMPARE(window.Tasks().At(1).outputPath, files_->temp / "c.mp4");

    bool opened = false;
    ModalAnswer<CAddFileDlg> answer([&](CAddFileDlg& dialog) {
        opened = true;
        dialog.reject();
    });
    QTest::keyClick(window.ListView(), Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(opened);
    QCOMPARE(window.Model().rowCount(), 2);

    // While a run is active both buttons are disabled, and so are their keys.
    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(!EngineChildren().empty(), 20000);
    window.ListView()->selectRow(1);
    QTest::keyClick(window.ListView(), Qt::Key_Delete);
    QCOMPARE(window.Model().rowCount(), 2);
    QTest::keyClick(window.ListView(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!ModalShownWithin(200));
}

void MainWindowTasksTest::LogWindowFollowsTheRealEngine() {
    Harness harness(files_->slowEngineDir);
    CDuruzUduviDlg& window = harness.window;
    window.show();
    StartRun(harness, files_->mediumClip, files_->temp / "logged.mp4");
    QTRY_VERIFY_WITH_TIMEOUT(window.ProgressBar()->GetPos() > 0, 20000);

    OpenMenuOn(window, 0);
    QVERIFY(window.ListMenuAction(Entry::ShowLog)->isEnabled());
    window.ListMenuAction(Entry::ShowLog)->trigger();
    window.ListMenu()->close();
    CDlgEngineLog& log = window.LogWindow();
    QVERIFY(log.isVisible());
    QVERIFY(log.windowTitle().endsWith(QStringLiteral("logged.mp4")));
    QVERIFY(log.View()->isReadOnly());
    QTRY_VERIFY(log.Text().contains(QStringLiteral("Duration: 00:00:06")));
    const qsizetype early = log.Text().size();
    QTRY_VERIFY_WITH_TIMEOUT(log.Text().size() > early, 10000);
    QCOMPARE(Status(window, 0), QStringLiteral("Encoding"));

    QTRY_COMPARE_WITH_TIMEOUT(Status(window, 0), QStringLiteral("Done"), 30000);
    const QString whole = QString::fromStdString(window.Tasks().At(0).engineLog->Text());
    QTRY_COMPARE(log.Text(), whole);
    QVERIFY(whole.contains(QStringLiteral("frame=")));
    QVERIFY(whole.endsWith(QStringLiteral("[the engine ended with exit status 0]\n")));

    log.FindField()->setText(QStringLiteral("Duration"));
    QVERIFY(log.FindNext());
    QCOMPARE(log.View()->textCursor().selectedText(), QStringLiteral("Duration"));
    log.FindField()->setText(QStringLiteral("no engine prints this"));
    QVERIFY(!log.FindNext());
    QVERIFY(log.findChild<QLabel*>()->text().contains(QStringLiteral("Not found")));

    log.CopyAll();
    QCOMPARE(QApplication::clipboard()->text(), whole);
}

void MainWindowTasksTest::OpenFolderShowsTheOutputsFolder() {
    Harness harness(files_->engineDir);
    CDuruzUduviDlg& window = harness.window;
    window.show();
    const std::filesystem::path folder = files_->temp.Path() / "out folder";
    std::filesystem::create_directories(folder);
    for (const auto& output : {folder / "clip.mp4", files_->temp.Path() / "gone" / "clip.mp4"}) {
        Task task;
        task.sourcePath = files_->shortClip;
        task.outputPath = output.string();
        task.targetFormat = "MP4-PSP";
        window.AddTask(std::move(task));
    }
    OpenMenuOn(window, 0);
    window.ListMenuAction(Entry::OpenFolder)->trigger();
    window.ListMenu()->close();
    QCOMPARE(harness.opener.opened,
             QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    QVERIFY(harness.messageBox.shown.isEmpty());

    // A folder that is not there gets an answer instead of a file manager that shows nothing.
    OpenMenuOn(window, 1);
    window.ListMenuAction(Entry::OpenFolder)->trigger();
    window.ListMenu()->close();
    QCOMPARE(harness.opener.opened.size(), 1);
    QCOMPARE(harness.messageBox.shown.size(), 1);
    QVERIFY(harness.messageBox.shown.front().contains(QStringLiteral("gone")));

    // Below the last row there is no task to show anything of.
    emit window.ListView()->customContextMenuRequested(
        window.ListView()->viewport()->rect().bottomLeft() - QPoint(-5, 5));
    QVERIFY(!window.ListMenuAction(Entry::ShowLog)->isEnabled());
    QVERIFY(!window.ListMenuAction(Entry::OpenFolder)->isEnabled());
    QVERIFY(!window.ListMenuAction(Entry::Pause)->isEnabled());
    window.ListMenu()->close();
}

void MainWindowTasksTest::PauseHoldsTheEngineAndResumeFinishesIt() {
    Harness harness(files_->slowEngineDir);
    CDuruzUduviDlg& window = harness.window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const std::string output = files_->temp / "paused.mp4";
    StartRun(harness, files_->mediumClip, output);
    QTRY_VERIFY_WITH_TIMEOUT(window.ProgressBar()->GetPos() > 0, 20000);
    const pid_t engine = EngineChildren().front();

    QTest::keyClick(window.ListView(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_COMPARE(Status(window, 0), QStringLiteral("Encoding(paused)"));
    QTRY_COMPARE(ProcessState(engine), 'T');
    // What the engine wrote into the pipe before it stopped may still move the bar once.
    const auto held = [&] {
        return std::make_tuple(FileSize(output), window.ProgressBar()->GetPos(),
                               window.ProgressBar()->GetWindowText());
    };
    QVERIFY(Settles(held));
    const auto heldSize = FileSize(output);
    const int heldPosition = window.ProgressBar()->GetPos();
    const QString heldText = window.ProgressBar()->GetWindowText();
    // Longer than the longest wait of a poll: a silent, held engine is neither hung nor ended.
    QTest::qWait(3000);
    QCOMPARE(ProcessState(engine), 'T');
    QCOMPARE(FileSize(output), heldSize);
    QCOMPARE(window.ProgressBar()->GetPos(), heldPosition);
    QCOMPARE(window.ProgressBar()->GetWindowText(), heldText);
    QCOMPARE(Status(window, 0), QStringLiteral("Encoding(paused)"));
    QCOMPARE(window.Tasks().At(0).status.Get(), status::kEncoding);
    QVERIFY(window.Button(CDuruzUduviDlg::IDC_STOP)->isEnabled());

    OpenMenuOn(window, 0);
    QCOMPARE(window.ListMenuAction(Entry::Pause)->text(), QStringLiteral("Resume"));
    window.ListMenuAction(Entry::Pause)->trigger();
    window.ListMenu()->close();
    QTRY_COMPARE(Status(window, 0), QStringLiteral("Encoding"));
    QTRY_VERIFY(ProcessState(engine) != 'T');
    QTRY_COMPARE_WITH_TIMEOUT(Status(window, 0), QStringLiteral("Done"), 30000);
    QTRY_VERIFY(window.Button(CDuruzUduviDlg::IDC_START)->isEnabled());
    QVERIFY(FfmpegCanRead(output));
}

void MainWindowTasksTest::PausedTaskEndsWithNoEngineLeft_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop") << QStringLiteral("stop");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("connection lost") << QStringLiteral("connection");
}

void MainWindowTasksTest::PausedTaskEndsWithNoEngineLeft() {
    QFETCH(QString, how);
    Harness harness(files_->slowEngineDir);
    CDuruzUduviDlg& window = harness.window;
    if (how == QStringLiteral("connection")) {
        QVERIFY(window.TestConnection());
    }
    window.show();
    StartRun(harness, files_->longClip, files_->temp / "held.mp4");
    const pid_t engine = PauseFromMenu(harness);
    QVERIFY(engine != 0);

    if (how == QStringLiteral("stop")) {
        window.OnStop(); // returns once the worker has answered
        QTRY_VERIFY(ProcessGone(engine));
        QTRY_VERIFY(window.Button(CDuruzUduviDlg::IDC_START)->isEnabled());
    } else if (how == QStringLiteral("close")) {
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(ProcessGone(engine));
    } else {
        harness.probe.connected = false;
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, &window, [&] { window.done(99); });
        safety.start(30000);
        QCOMPARE(window.exec(), 0);
        QVERIFY(ProcessGone(engine));
    }
    QCOMPARE(Status(window, 0), QStringLiteral("Encoding(stoped)"));
    QVERIFY(EngineChildren().empty());
}

void MainWindowTasksTest::DownloadEndsPromptlyKeepingItsPartialFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("connection lost") << QStringLiteral("connection");
}

// The server sends the first thousand bytes of a long video and then nothing: the window ends
// without waiting for the download's stall time, the bytes that came stay for the next Start.
void MainWindowTasksTest::DownloadEndsPromptlyKeepingItsPartialFile() {
    QFETCH(QString, how);
    HttpTestServer server;
    server.ServeStalled("/video.mp4", 1 << 20, 1000);
    Harness harness(files_->engineDir);
    CDuruzUduviDlg& window = harness.window;
    if (how == QStringLiteral("connection")) {
        QVERIFY(window.TestConnection());
    }
    window.show();
    const std::string partial = files_->temp / ("partial " + how.toStdString() + ".mp4");
    Task task;
    task.type = task_type::kNetwork;
    task.sourceUrl = server.Url("/video.mp4");
    task.sourcePath = partial;
    task.outputPath = files_->temp / ("from the net " + how.toStdString() + ".mp4");
    task.targetFormat = "MP4-PSP";
    window.AddTask(std::move(task));
    window.OnStart();
    QTRY_COMPARE_WITH_TIMEOUT(FileSize(partial), std::uintmax_t{1000}, 20000);
    QTRY_VERIFY(window.ProgressBar()->GetWindowText().contains(QStringLiteral("1024KB")));

    QElapsedTimer ending;
    ending.start();
    if (how == QStringLiteral("close")) {
        window.close();
        QVERIFY(!window.isVisible());
    } else {
        harness.probe.connected = false;
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, &window, [&] { window.done(99); });
        safety.start(50000);
        QCOMPARE(window.exec(), 0);
        QCOMPARE(harness.messageBox.shown.size(), 1);
    }
    // The download waits up to a minute for a silent server; the window waits for none of it.
    QVERIFY2(ending.elapsed() < 20000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(window.Tasks().GetStatus(0), std::optional(status::kDownloadingStopped));
    QCOMPARE(Status(window, 0), QStringLiteral("Downloading(stoped)"));
    QVERIFY2(std::filesystem::exists(partial), "the partial file is kept");
    QCOMPARE(FileSize(partial), std::uintmax_t{1000});
    QVERIFY(EngineChildren().empty());
}

// The log window holds on to the log it shows: the task may go while it is open.
void MainWindowTasksTest::LogWindowOutlivesItsDeletedTask() {
    Harness harness(files_->engineDir);
    CDuruzUduviDlg& window = harness.window;
    window.show();
    for (const char* name : {"first logged.mp4", "second logged.mp4"}) {
        Task task;
        task.sourcePath = files_->shortClip;
        task.outputPath = files_->temp / name;
        task.targetFormat = "MP4-PSP";
        window.AddTask(std::move(task));
    }
    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(window.Button(CDuruzUduviDlg::IDC_START)->isEnabled(), 60000);
    QCOMPARE(Status(window, 0), QStringLiteral("Done"));

    OpenMenuOn(window, 0);
    window.ListMenuAction(Entry::ShowLog)->trigger();
    window.ListMenu()->close();
    CDlgEngineLog& log = window.LogWindow();
    QVERIFY(log.isVisible());
    const QString shown = QString::fromStdString(window.Tasks().At(0).engineLog->Text());
    QTRY_COMPARE(log.Text(), shown);
    const std::weak_ptr<CEngineLog> logOfTheTask = window.Tasks().At(0).engineLog;

    window.ListView()->selectRow(0);
    window.OnDelete();
    QCOMPARE(window.Model().rowCount(), 1);
    QVERIFY2(!logOfTheTask.expired(), "the open window's log went with its task");
    // The window goes on reading it a few times a second, finding and copying in it.
    QTest::qWait(3 * CDlgEngineLog::kFollowIntervalMs);
    QCOMPARE(log.Text(), shown);
    log.FindField()->setText(QStringLiteral("Duration"));
    QVERIFY(log.FindNext());
    log.CopyAll();
    QCOMPARE(QApplication::clipboard()->text(), shown);

    // The remaining task's log replaces it; the deleted one is let go then.
    OpenMenuOn(window, 0);
    window.ListMenuAction(Entry::ShowLog)->trigger();
    window.ListMenu()->close();
    QVERIFY(log.windowTitle().endsWith(QStringLiteral("second logged.mp4")));
    QTRY_COMPARE(log.Text(), QString::fromStdString(window.Tasks().At(0).engineLog->Text()));
    QVERIFY(logOfTheTask.expired());
    log.close();
}

QTEST_MAIN(MainWindowTasksTest)
#include "main_window_tasks_test.moc"
