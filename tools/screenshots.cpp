// Renders the window controls on the offscreen platform into PNG files, so that what a user will
// see can be looked at without a display: the progress bar in several states, the waiting
// dialog (also the lookup's, with Cancel), a tip window over a field, the about, add-file (both
// modes), advanced options, settings and add-URL dialogs, the toolkit's flat controls, the main
// window with its task list's context menu and a paused row, and the engine's log; the main window
// and the add dialog again on a dark desktop.
#include "encoding/profiles.h"
#include "model/qt_settings_store.h"
#include "net/connectivity.h"
#include "ui/add_file_dlg.h"
#include "ui/dlg_about.h"
#include "ui/dlg_advanced.h"
#include "ui/dlg_engine_log.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/dlg_setting.h"
#include "ui/download_video.h"
#include "ui/main_window.h"
#include "ui/text_progress_ctrl.h"
#include "ui/toolkit/file_dialogs.h"
#include "ui/toolkit/flat_combo_box.h"
#include "ui/toolkit/flat_edit.h"
#include "ui/toolkit/list_ctrl.h"
#include "ui/toolkit/message_box.h"
#include "ui/toolkit/tab_ctrl.h"
#include "ui/toolkit/tip_window.h"
#include "ui/toolkit/xt_button.h"
#include "ui/web_browser.h"
#include "ui/widget_resources.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cstdio>

namespace {

using namespace brelox;

// Set once in main before any rendering. Every save builds its path from it.
QString outputDir;

// grab paints the widget and its children into a pixmap. Each file gets one "wrote" or "FAILED"
// line, so a run's output lists every picture.
bool Save(QWidget& widget, const QString& name) {
    const QString path = QStringLiteral("%1/%2.png").arg(outputDir, name);
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// The state names pair `align` values 0, 1 and 2 with start, centre and end.
struct BarState {
    const char* name;
    int position;
    int align;
    bool vertical;
    bool marquee;
};

// A fresh bar for each state keeps any setting from carrying over. `Save(...) && ok` calls Save
// first, so one failure does not stop later pictures from being written.
bool RenderProgressBars() {
    const BarState states[] = {
        {"progress-0", 0, 1, false, false},          {"progress-42-centre", 42, 1, false, false},
        {"progress-42-start", 42, 0, false, false},  {"progress-42-end", 42, 2, false, false},
        {"progress-100", 100, 1, false, false},      {"progress-vertical-60", 60, 1, true, false},
        {"progress-marquee-10", 10, 1, false, true}, {"progress-marquee-60", 60, 1, false, true},
    };
    bool ok = true;
    for (const auto& state : states) {
        CTextProgressCtrl bar;
        bar.resize(state.vertical ? QSize(40, 200) : QSize(400, 24));
        bar.SetBarColor(Rgb(111, 111, 240));
        bar.SetVertical(state.vertical);
        bar.SetTextAlign(state.align);
        if (state.marquee) {
            // No event loop runs here, so the marquee stands still at the position given.
            bar.SetMarquee(true, 50);
        } else {
            // Only the non-marquee bars show a percentage and a caption; the marquee pictures show
            // the position alone.
            bar.ShowPercent(true);
            bar.SetWindowText(QStringLiteral("clip.mp4:Encoding:"));
        }
        bar.SetPos(state.position);
        ok = Save(bar, QString::fromLatin1(state.name)) && ok;
    }
    return ok;
}

bool RenderWaitingDialog() {
    CDlgPureWaitng dialog;
    dialog.SetMessage(QString::fromLatin1(kStoppingTaskMessage));
    dialog.show();
    // With no event loop running, the timer handler is called by hand. Fifteen ticks advance the
    // animation as many steps as its timer would.
    for (int tick = 0; tick < 15; ++tick) {
        dialog.OnTimer();
    }
    bool ok = Save(dialog, QStringLiteral("waiting-dialog"));
    dialog.hide();
    // The lookup's wait, which the user may cancel.
    dialog.SetMessage(QString::fromLatin1(kDetectingAddressMessage));
    dialog.SetCancellable(true);
    dialog.show();
    ok = Save(dialog, QStringLiteral("lookup-waiting-dialog")) && ok;
    dialog.hide();
    return ok;
}

// The tip is its own top-level window, so grabbing the window does not include it. The two grabs
// are painted into one picture, with the tip placed at the field's top-left corner in window
// coordinates.
bool RenderTip() {
    QWidget window;
    window.resize(420, 160);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("/no/such/folder/clip.mp4"), &window);
    layout->addWidget(field);
    layout->addStretch();
    window.move(100, 100);
    window.show();
    CXTTipWindow tip;
    tip.ShowTip(field, QStringLiteral(
                           "The folder of the output file does not exist.\r\nChoose another one."));
    QPixmap picture = window.grab();
    QPixmap over = tip.grab();
    QPixmap combined(picture.size());
    combined.fill(Qt::white);
    {
        QPainter painter(&combined);
        painter.drawPixmap(0, 0, picture);
        painter.drawPixmap(field->geometry().topLeft(), over);
    }
    const QString path = outputDir + QStringLiteral("/tip-window.png");
    const bool saved = combined.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

bool RenderAbout() {
    CDlgAbout dialog;
    dialog.SetInformation(AboutInformation(QStringLiteral("Brelox video converter")));
    dialog.show();
    const bool ok = Save(dialog, QStringLiteral("about-dialog"));
    dialog.hide();
    return ok;
}

// BuildFullProfileList supplies the profiles. The result of FindProfile is dereferenced directly,
// so `profileName` must be one of their names. The preset row is chosen after show, and the
// picture shows that choice.
bool RenderAdvanced(const char* profileName, int presetIndex, const QString& name) {
    ProfileList profiles;
    BuildFullProfileList(profiles);
    CDlgAdvanced dialog(*FindProfile(profiles, profileName));
    dialog.show();
    dialog.List(CDlgAdvanced::kPresetListId)->setCurrentIndex(presetIndex);
    const bool ok = Save(dialog, name);
    dialog.hide();
    return ok;
}

// The main window's list and buttons and the add-file dialog's fields, in the flat look.
bool RenderToolkit() {
    QWidget window;
    auto* grid = new QGridLayout(&window);
    QStandardItemModel model(3, 4);
    model.setHorizontalHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Status"),
                                     QStringLiteral("Type"), QStringLiteral("Target Format")});
    const char* const statuses[] = {"Done", "Encoding", "Queued"};
    for (int row = 0; row < 3; ++row) {
        model.setItem(row, 0, new QStandardItem(QStringLiteral("clip%1.flv").arg(row + 1)));
        model.setItem(row, 1, new QStandardItem(QString::fromLatin1(statuses[row])));
        model.setItem(row, 2, new QStandardItem(QStringLiteral("Local")));
        model.setItem(row, 3, new QStandardItem(QStringLiteral("MP4-PSP")));
    }
    auto* list = new CXTListCtrl(&window);
    list->SetTheme(xtThemeFlat);
    list->setModel(&model);
    // Four equal columns of 115 pixels fill most of the 640-pixel window and leave room for the
    // button column.
    for (int column = 0; column < 4; ++column) {
        list->setColumnWidth(column, 115);
    }
    list->selectRow(1);
    grid->addWidget(list, 0, 0, 5, 2);
    // `&` marks each caption's mnemonic letter.
    const std::pair<const char*, int> buttons[] = {{"Add &File", kAddFileIcon},
                                                   {"&Delete", kDeleteIcon},
                                                   {"&Start", kStartIcon},
                                                   {"Sto&p", kStopIcon},
                                                   {"&About", kAboutIcon}};
    int row = 0;
    for (const auto& [caption, icon] : buttons) {
        auto* button = new CXTButton(&window);
        button->SetTheme(xtThemeFlat);
        button->setText(QString::fromLatin1(caption));
        button->SetIconResource(icon);
        button->setMinimumSize(100, 40);
        // Row 3, the Stop button, is disabled so that the picture also shows the flat theme's
        // disabled look.
        button->setEnabled(row != 3);
        // The buttons fill rows 0 to 4 of column 2, beside the list, which spans the same five
        // rows.
        grid->addWidget(button, row++, 2);
    }
    auto* edit = new CXTFlatEdit(&window);
    edit->SetTheme(xtThemeFlat);
    edit->setText(QStringLiteral("/home/user/Videos/clip.flv"));
    grid->addWidget(edit, 5, 0);
    auto* browse = new CXTButton(&window);
    browse->SetTheme(xtThemeFlat);
    browse->setText(QStringLiteral("Browse"));
    grid->addWidget(browse, 5, 1);
    auto* combo = new CXTFlatComboBox(&window);
    combo->SetTheme(xtThemeFlat);
    combo->addItems({QStringLiteral("MP4-iPod"), QStringLiteral("MP4-PSP")});
    combo->setFixedHeight(20);
    grid->addWidget(combo, 6, 0);
    auto* ok = new CXTButton(&window);
    ok->SetTheme(xtThemeFlat);
    ok->setText(QStringLiteral("&OK"));
    ok->setDefault(true);
    grid->addWidget(ok, 6, 1);
    window.resize(640, 330);
    window.show();
    const bool saved = Save(window, QStringLiteral("toolkit-flat"));
    window.hide();
    return saved;
}

// A window with a top-level tip over it, as the screen would show both.
bool SaveWithTip(QWidget& window, QWidget& tip, const QString& name) {
    QPixmap combined = window.grab();
    {
        QPainter painter(&combined);
        painter.drawPixmap(tip.pos() - window.pos(), tip.grab());
    }
    const QString path = QStringLiteral("%1/%2.png").arg(outputDir, name);
    const bool saved = combined.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// The add-file dialog as it opens, and after OK with an output folder that does not exist.
// `suffix` ends the pictures' names.
bool RenderAddFile(const QString& suffix = {}) {
    ProfileList profiles;
    BuildProfileList(profiles);
    CQtFileDialogs fileDialogs;
    CAddFileDlg dialog(CAddFileDlg::kModeLocalFile, fileDialogs);
    dialog.SetProfileList(profiles);
    dialog.sourcePath = "/home/user/Videos/clip.flv";
    dialog.outputPath = "/no/such/folder/clip.mp4";
    dialog.move(100, 100);
    dialog.show();
    bool ok = Save(dialog, QStringLiteral("add-file-dialog") + suffix);
    // Per the comment above, the button named "1" is OK. click() runs the dialog's handler at
    // once, so the tip already exists when SaveWithTip grabs it.
    dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
    ok = SaveWithTip(dialog, dialog.TipWindow(), QStringLiteral("add-file-dialog-tip") + suffix) &&
         ok;
    dialog.hide();
    return ok;
}

// The add-file dialog with its format list open, for an engine built without SVT-AV1: that
// format is greyed.
bool RenderFormatList() {
    ProfileList profiles;
    BuildFullProfileList(profiles);
    CQtFileDialogs fileDialogs;
    CAddFileDlg dialog(CAddFileDlg::kModeLocalFile, fileDialogs);
    dialog.SetProfileList(profiles);
    // libsvtav1 is left out of this set, which is what greys the SVT-AV1 format in the list.
    dialog.SetEngineEncoders(std::set<std::string>{"libx264", "h264", "libx265", "libvpx-vp9",
                                                   "aac", "libopus", "flac", "libmp3lame", "mp3",
                                                   "mpeg4", "libxvid", "h263"});
    dialog.sourcePath = "/home/user/Videos/holiday.mov";
    dialog.outputPath = "/home/user/Videos/holiday.mkv";
    dialog.move(100, 100);
    dialog.show();
    // The format list is found by its object name. findText selects the H.265 entry before the
    // popup opens.
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("1015"));
    list->setCurrentIndex(list->findText(QStringLiteral("MKV H.265")));
    list->showPopup();
    // The formats of today, the greyed one among them.
    list->view()->scrollToBottom();
    // The open list reaches below the dialog: the picture holds both.
    QWidget* popup = list->view()->window();
    // Both rectangles are in screen coordinates. For example, a dialog frame at (100, 100) of size
    // 400×300 and a popup at (120, 250) of size 300×400 give an area of 400×550 at (100, 100); the
    // popup is then drawn at (20, 150).
    const QRect area = dialog.frameGeometry().united(popup->geometry());
    QPixmap combined(area.size());
    combined.fill(Qt::white);
    {
        QPainter painter(&combined);
        painter.drawPixmap(dialog.pos() - area.topLeft(), dialog.grab());
        painter.drawPixmap(popup->pos() - area.topLeft(), popup->grab());
    }
    const QString path = QStringLiteral("%1/add-file-format-list.png").arg(outputDir);
    const bool ok = combined.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    list->hidePopup();
    dialog.hide();
    return ok;
}

// The add dialog in its URL mode after OK with a page address that has no scheme: the tip that
// says no video was found, shown before any network request.
bool RenderAddUrl() {
    ProfileList profiles;
    BuildProfileList(profiles);
    CQtFileDialogs fileDialogs;
    CAddFileDlg dialog(CAddFileDlg::kModeVideoPage, fileDialogs);
    dialog.SetProfileList(profiles);
    dialog.sourcePath = "www.videos.example/watch?v=42";
    // The output goes under the temporary directory, which exists. So unlike RenderAddFile, the
    // tip shown after OK concerns the address and not the output folder.
    dialog.outputPath = QDir::tempPath().toStdString() + "/holiday.mp4";
    dialog.move(100, 100);
    dialog.show();
    bool ok = Save(dialog, QStringLiteral("add-url-dialog"));
    dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
    ok = SaveWithTip(dialog, dialog.TipWindow(), QStringLiteral("add-url-dialog-tip")) && ok;
    dialog.hide();
    return ok;
}

// The settings dialog on both tabs: a proxy with a user name and password, and a download folder.
bool RenderSettings() {
    CQtFileDialogs fileDialogs;
    CDlgSetting dialog(fileDialogs);
    // Both pages are filled before show, so the dialog displays these values from the start.
    dialog.ProxyPage().settings = {true, "proxy.example.net:3128", true, "alice", "s3cret"};
    dialog.DirectoryPage().downloadDir = "/home/user/.local/share";
    dialog.show();
    // The directory tab is captured first; the proxy tab is captured after switching to it.
    bool ok = Save(dialog, QStringLiteral("settings-directory"));
    dialog.TabControl()->SetActiveView(CDlgSetting::kProxyTab);
    ok = Save(dialog, QStringLiteral("settings-proxy")) && ok;
    dialog.hide();
    return ok;
}

bool RenderDownloadVideo() {
    CDownloadVideo dialog;
    dialog.address = "http://www.youtube.com/watch?v=jNQXAC9IVRw&t=5";
    dialog.show();
    const bool ok = Save(dialog, QStringLiteral("download-video-dialog"));
    dialog.hide();
    return ok;
}

// Answers IsConnected with the value fixed at construction, so a check made through it never
// depends on the real network.
class FixedProbe : public IConnectivityProbe {
public:
    explicit FixedProbe(bool connected) : connected_(connected) {}
    bool IsConnected() override { return connected_; }

private:
    bool connected_;
};

// Shows the box without waiting for a click and keeps its picture.
class PictureMessageBox : public IMessageBox {
public:
    // Show captures the box and sets `saved` only if that capture succeeds. AskYesNo shows nothing
    // and always answers no.
    explicit PictureMessageBox(QString name) : name_(std::move(name)) {}
    void Show(QWidget* parent, const QString& text) override {
        const auto box = CQtMessageBox::Make(parent, text);
        box->show();
        saved = Save(*box, name_);
        box->hide();
    }
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    bool saved = false;

private:
    QString name_;
};

// The main window with one task in each status, the bar at 42% and a banner page. `suffix` ends
// the pictures' names.
bool RenderMainWindow(const QString& suffix = {}) {
    Settings settings;
    CQtMessageBox messageBox;
    CQtFileDialogs fileDialogs;
    FixedProbe probe(true);
    const MainWindowServices services{messageBox, fileDialogs, probe, nullptr, "/opt/brelox", {}};
    CQtSettingsStore store(QStringLiteral("brelox-screenshots")); // never written here
    CDuruzUduviDlg window(settings, store, services);
    const TaskStatus statuses[] = {status::kDone,
                                   status::kEncoding,
                                   status::kQueued,
                                   status::kError,
                                   status::kEncodingStopped,
                                   status::kDownloading,
                                   status::kDownloadingStopped};
    const char* const formats[] = {"MP4-PSP",        "AVI-Xvid",         "MP3",      "MPEG2-DVD",
                                   "Quick Time-MOV", "Mobile Phone-3GP", "Flash-SWF"};
    const char* const names[] = {"holiday.mp4", "interview.avi", "concert.mp3", "wedding.mpg",
                                 "lecture.mov", "trailer.3gp",   "clip.swf"};
    for (int i = 0; i < 7; ++i) {
        Task task;
        task.sourcePath = std::string("/home/user/Videos/source") + std::to_string(i) + ".flv";
        task.outputPath = std::string("/home/user/Converted/") + names[i];
        task.targetFormat = formats[i];
        task.status = statuses[i];
        if (i >= 5) {
            task.type = task_type::kNetwork;
        }
        if (statuses[i] == status::kError) {
            task.reason = "the engine has no encoder \"libxvid\"";
        }
        window.AddTask(std::move(task));
    }
    window.ListView()->selectRow(1);
    window.ProgressBar()->SetWindowText(QStringLiteral("interview.avi:Encoding:"));
    window.ProgressBar()->SetPos(42);
    // A page as the publisher's might be: text in a colour of its own, no background.
    window.findChild<CWebBrowser2*>()->setHtml(
        QStringLiteral("<p align=center><font color=#333333>Convert your videos for every "
                       "player</font> <a href='http://www.brelox.example/'>Learn more</a></p>"));
    window.show();
    bool ok = Save(window, QStringLiteral("main-window") + suffix);
    // The centre of row 1's status cell, in the list's viewport coordinates; that is where a
    // right-click on that row would land.
    const QPoint click = window.ListView()->visualRect(window.Model().index(1, 1)).center();
    // Emitting the signal directly runs the window's handler and opens the menu without any mouse
    // event. The menu is a top-level window, so SaveWithTip composites it.
    emit window.ListView()->customContextMenuRequested(click);
    ok = SaveWithTip(window, *window.ListMenu(),
                     QStringLiteral("main-window-context-menu") + suffix) &&
         ok;
    // The menu is closed so that it does not appear in the next picture.
    window.ListMenu()->close();
    // The row of a task whose engine is suspended, as the scheduler's report shows it.
    window.Tasks().SetPaused(1, true);
    // SetPaused changes only the task list. StatusChanged tells the model that row 1 changed, and
    // without it the view would keep showing the old status.
    window.Model().StatusChanged(1);
    ok = Save(window, QStringLiteral("main-window-paused-row") + suffix) && ok;
    window.hide();
    return ok;
}

// What FFmpeg prints for a short conversion, for the log window.
std::string EngineTranscript() {
    std::string text =
        "ffmpeg version 5.1.4-0+deb12u1 Copyright (c) 2000-2023 the FFmpeg developers\n"
        "  built with gcc 12 (Debian 12.2.0-14)\n"
        "Input #0, flv, from '/home/user/Videos/interview.flv':\n"
        "  Duration: 00:03:25.40, start: 0.000000, bitrate: 1048 kb/s\n"
        "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 640x360, 25 fps\n"
        "  Stream #0:1: Audio: aac (LC), 44100 Hz, stereo, fltp, 128 kb/s\n"
        "Stream mapping:\n"
        "  Stream #0:0 -> #0:0 (h264 (native) -> mpeg4 (libxvid))\n"
        "  Stream #0:1 -> #0:1 (aac (native) -> mp3 (libmp3lame))\n"
        "Output #0, avi, to '/home/user/Converted/interview.avi':\n";
    // 21 progress lines, for seconds 4 to 84 in steps of 4. Each ends in a carriage return, not a
    // newline. At second 64, for example, the line reads frame 1600, size 7296 kB and time
    // 00:01:04.
    for (int second = 4; second <= 84; second += 4) {
        char line[160];
        std::snprintf(
            line, sizeof line,
            "frame=%5d fps=212 q=3.0 size=%8dkB time=00:%02d:%02d.00 bitrate= 912.4kbits/s "
            "speed=8.47x\r",
            second * 25, second * 114, second / 60, second % 60);
        text += line;
    }
    return text;
}

// The log is filled before the window receives it. The search runs after show and picks out the
// first "Duration" in the transcript.
bool RenderEngineLog() {
    auto log = std::make_shared<CEngineLog>();
    log->Append(EngineTranscript());
    CDlgEngineLog window;
    window.SetLog(log, QStringLiteral("interview.avi"));
    window.resize(760, 420);
    window.show();
    window.FindField()->setText(QStringLiteral("Duration"));
    window.FindNext();
    const bool ok = Save(window, QStringLiteral("engine-log"));
    window.hide();
    return ok;
}

// The window is never shown; only the message that TestConnection gives for a failed probe is
// captured. If no message is shown, `saved` stays false and this picture counts as failed.
bool RenderNoConnection() {
    Settings settings;
    PictureMessageBox messageBox(QStringLiteral("no-connection-message"));
    CQtFileDialogs fileDialogs;
    FixedProbe probe(false);
    const MainWindowServices services{messageBox, fileDialogs, probe, nullptr, "/opt/brelox", {}};
    CQtSettingsStore store(QStringLiteral("brelox-screenshots")); // never written here
    CDuruzUduviDlg window(settings, store, services);
    window.TestConnection();
    return messageBox.saved;
}

// A desktop's dark colours, as a high-contrast or dark theme gives them.
QPalette DarkPalette() {
    QPalette dark;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 30);
    const QColor text(240, 240, 240);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Highlight, QColor(38, 79, 120));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(80, 80, 84));
    dark.setColor(QPalette::Midlight, QColor(64, 64, 68));
    dark.setColor(QPalette::Mid, QColor(35, 35, 38));
    dark.setColor(QPalette::Dark, QColor(20, 20, 22));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    // The disabled text colours are set after the all-group calls; if they were set before, those
    // calls would overwrite them.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    }
    return dark;
}

// The main window and the add dialog on a dark desktop.
bool RenderDark() {
    // The usual palette is put back after both dark pictures, so anything rendered later would
    // look normal again.
    const QPalette usual = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    const QString suffix = QStringLiteral("-dark");
    bool ok = RenderMainWindow(suffix);
    ok = RenderAddFile(suffix) && ok;
    QApplication::setPalette(usual);
    return ok;
}

} // namespace

// QApplication must exist before any widget is created, and the widget resources are registered
// before any dialog loads its icons.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InitWidgetResources();
    outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1])
                         : QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(outputDir);
    // Each later call uses `Render...() && ok`, so every picture is attempted. The exit code is 1
    // if any of them failed.
    bool ok = RenderProgressBars();
    ok = RenderWaitingDialog() && ok;
    ok = RenderTip() && ok;
    ok = RenderAbout() && ok;
    ok = RenderAddFile() && ok;
    ok = RenderAddUrl() && ok;
    ok = RenderAdvanced("MP4-iPod", 6, QStringLiteral("advanced-ipod-high-quality")) && ok;
    ok = RenderAdvanced("Mobile Phone-3GP", 18, QStringLiteral("advanced-3gp-nokia-6600")) && ok;
    ok = RenderAdvanced("MPEG-VCD", 0, QStringLiteral("advanced-vcd")) && ok;
    ok = RenderFormatList() && ok;
    ok = RenderAdvanced("MKV H.265", 1, QStringLiteral("advanced-mkv-h265-high-quality")) && ok;
    ok = RenderSettings() && ok;
    ok = RenderDownloadVideo() && ok;
    ok = RenderToolkit() && ok;
    ok = RenderMainWindow() && ok;
    ok = RenderNoConnection() && ok;
    ok = RenderEngineLog() && ok;
    // Runs last, so the palette it swaps in and out cannot affect the other pictures.
    ok = RenderDark() && ok;
    return ok ? 0 : 1;
}
