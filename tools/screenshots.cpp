// Renders the window controls on the offscreen platform into PNG files, so that what a user will
// see can be looked at without a display: the progress bar in several states, the waiting
// dialog, a tip window over a field, the about, add-file and advanced options dialogs.
#include "encoding/profiles.h"
#include "net/dlg_pure_waiting.h"
#include "ui/add_file_dlg.h"
#include "ui/dlg_about.h"
#include "ui/dlg_advanced.h"
#include "ui/text_progress_ctrl.h"
#include "ui/toolkit/file_dialogs.h"
#include "ui/toolkit/tip_window.h"
#include "ui/widget_resources.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>

namespace {

using namespace brelox;

QString outputDir;

bool Save(QWidget& widget, const QString& name) {
    const QString path = outputDir + "/" + name + ".png";
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

struct BarState {
    const char* name;
    int position;
    int align;
    bool vertical;
    bool marquee;
};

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
            bar.ShowPercent(true);
            bar.SetWindowText("clip.mp4:Encoding:");
        }
        bar.SetPos(state.position);
        ok = Save(bar, state.name) && ok;
    }
    return ok;
}

bool RenderWaitingDialog() {
    CDlgPureWaitng dialog;
    dialog.SetMessage(kStoppingTaskMessage);
    dialog.show();
    for (int tick = 0; tick < 15; ++tick) {
        dialog.OnTimer();
    }
    const bool ok = Save(dialog, "waiting-dialog");
    dialog.hide();
    return ok;
}

bool RenderTip() {
    QWidget window;
    window.resize(420, 160);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit("/no/such/folder/clip.mp4", &window);
    layout->addWidget(field);
    layout->addStretch();
    window.move(100, 100);
    window.show();
    CXTTipWindow tip;
    tip.ShowTip(field, "The folder of the output file does not exist.\r\nChoose another one.");
    QPixmap picture = window.grab();
    QPixmap over = tip.grab();
    QPixmap combined(picture.size());
    combined.fill(Qt::white);
    {
        QPainter painter(&combined);
        painter.drawPixmap(0, 0, picture);
        painter.drawPixmap(field->geometry().topLeft(), over);
    }
    const QString path = outputDir + "/tip-window.png";
    const bool saved = combined.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

bool RenderAbout() {
    CDlgAbout dialog;
    dialog.SetInformation(AboutInformation("Brelox video converter"));
    dialog.show();
    const bool ok = Save(dialog, "about-dialog");
    dialog.hide();
    return ok;
}

bool RenderAddFile() {
    ProfileList profiles;
    BuildProfileList(profiles);
    CQtFileDialogs fileDialogs;
    CAddFileDlg dialog(CAddFileDlg::kModeLocalFile, fileDialogs);
    dialog.SetProfileList(profiles);
    dialog.sourcePath = "/home/user/Videos/clip.flv";
    dialog.outputPath = "/home/user/Videos/clip.mp4";
    dialog.show();
    const bool ok = Save(dialog, "add-file-dialog");
    dialog.hide();
    return ok;
}

bool RenderAdvanced(const char* profileName, int presetIndex, const QString& name) {
    ProfileList profiles;
    BuildProfileList(profiles);
    CDlgAdvanced dialog(*FindProfile(profiles, profileName));
    dialog.show();
    dialog.List(CDlgAdvanced::kPresetListId)->setCurrentIndex(presetIndex);
    const bool ok = Save(dialog, name);
    dialog.hide();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InitWidgetResources();
    outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/screenshots";
    QDir().mkpath(outputDir);
    bool ok = RenderProgressBars();
    ok = RenderWaitingDialog() && ok;
    ok = RenderTip() && ok;
    ok = RenderAbout() && ok;
    ok = RenderAddFile() && ok;
    ok = RenderAdvanced("MP4-iPod", 6, "advanced-ipod-high-quality") && ok;
    ok = RenderAdvanced("Mobile Phone-3GP", 18, "advanced-3gp-nokia-6600") && ok;
    ok = RenderAdvanced("MPEG-VCD", 0, "advanced-vcd") && ok;
    return ok ? 0 : 1;
}
