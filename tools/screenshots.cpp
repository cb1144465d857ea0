// Renders the window controls on the offscreen platform into PNG files, so that what a user will
// see can be looked at without a display: the progress bar in several states, the waiting
// dialog, a tip window over a field and the about dialog.
#include "net/dlg_pure_waiting.h"
#include "ui/dlg_about.h"
#include "ui/text_progress_ctrl.h"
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
    const QString path = QStringLiteral("%1/%2.png").arg(outputDir, name);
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
    for (int tick = 0; tick < 15; ++tick) {
        dialog.OnTimer();
    }
    const bool ok = Save(dialog, QStringLiteral("waiting-dialog"));
    dialog.hide();
    return ok;
}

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

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InitWidgetResources();
    outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1])
                         : QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(outputDir);
    bool ok = RenderProgressBars();
    ok = RenderWaitingDialog() && ok;
    ok = RenderTip() && ok;
    ok = RenderAbout() && ok;
    return ok ? 0 : 1;
}
