/*
 * Builds the frameless, modal about box, placing its controls in dialog units of its font. On each
 * show the program asks for, it puts the stored information text into the link and loads the logo.
 * Painting draws a one-pixel border in the Dark colour and then the logo at the top, centred as if
 * it were kLogoWidth wide. The link and the Help button are given the same opener, which is the
 * desktop one unless the caller supplies another.
 */
#include "ui/dlg_about.h"

#include "ui/bitmap_picture.h"
#include "ui/dialog_units.h"
#include "ui/image_loader.h"
#include "ui/publisher.h"
#include "ui/toolkit/hyper_link.h"
#include "ui/widget_resources.h"

#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

namespace brelox {
namespace {

constexpr int kWidthUnits = 231;
constexpr int kHeightUnits = 132;
// The logo is laid out for this width, whatever size the picture really has.
constexpr int kLogoWidth = 200;
constexpr const char* kHelpCaption = "&Help";
constexpr const char* kOkCaption = "&OK";

} // namespace

QString AboutInformation(const QString& programTitle) {
    return programTitle + QStringLiteral("\r\nVersion: ") + QString::fromLatin1(kProgramVersion) +
           QStringLiteral("\r\nWebsite: ") + QString::fromLatin1(kPublisherWebSite);
}

CDlgAbout::CDlgAbout(QWidget* parent, IUrlOpener* opener)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      opener_(opener != nullptr ? opener : &desktopOpener_) {
    setModal(true);
    MakeControls();
}

CDlgAbout::~CDlgAbout() = default;

void CDlgAbout::MakeControls() {
    const CDialogUnits units(font());
    resize(units.Size(kWidthUnits, kHeightUnits));
    link_ = new CXTHyperLink(this, opener_);
    link_->setGeometry(units.Rect(7, 82, 217, 26));
    link_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    link_->SetURL(QUrl(QString::fromLatin1(kPublisherWebSite)));
    picture_ = new CBitmapPicture(this);
    picture_->hide();
    helpButton_ = new QPushButton(QString::fromLatin1(kHelpCaption), this);
    helpButton_->setGeometry(units.Rect(37, 114, 42, 12));
    connect(helpButton_, &QPushButton::clicked, this, &CDlgAbout::OnHelp);
    okButton_ = new QPushButton(QString::fromLatin1(kOkCaption), this);
    okButton_->setGeometry(units.Rect(154, 114, 42, 12));
    okButton_->setDefault(true);
    // OK closes with reject(), the same result that Escape gives, so callers cannot tell the two
    // apart.
    connect(okButton_, &QPushButton::clicked, this, &QDialog::reject);
}

QPoint CDlgAbout::LogoPosition(int clientWidth) {
    // For a client width of 462 the logo's left edge lands at 131, even when the picture is wider
    // or narrower than 200.
    return {(clientWidth - kLogoWidth) / 2, kLogoTop};
}

void CDlgAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only a
    // show the program asks for refreshes the text and the logo.
    if (event->spontaneous()) {
        return;
    }
    QString shown = information_;
    // AboutInformation separates lines with "\r\n"; the link gets the text with "\n" alone.
    link_->setText(shown.remove(QLatin1Char('\r')));
    logo_ = LoadImageFromResource(kLogoImage, QString::fromLatin1(kImageType));
}

void CDlgAbout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // Shrunk by one pixel because a rectangle drawn with a one-pixel pen reaches one pixel past
    // its width and height.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (logo_ && !logo_->isNull()) {
        painter.drawImage(LogoPosition(width()), *logo_);
    }
}

void CDlgAbout::OnHelp() {
    opener_->Open(HelpPage());
}

} // namespace brelox
