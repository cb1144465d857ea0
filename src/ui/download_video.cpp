#include "ui/download_video.h"

#include "net/publisher_site.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_units.h"

#include <QLabel>
#include <QShowEvent>

namespace brelox {
namespace {

constexpr int kWidthUnits = 312;
constexpr int kHeightUnits = 114;
constexpr const char* kCaption = "Brelox video converter";
constexpr const char* kDownloadCaption = "Download";

} // namespace

// Tolerant parsing keeps the typed text as it is: "&" stays a field separator and "#" starts the
// fragment. Only what cannot stand in an address at all (a space, a lone "%") is escaped, as a
// browser would do with the typed text.
QUrl MovieRequestUrl(const QString& pageAddress) {
    return QUrl(QString::fromLatin1(kPublisherWebSite) + QString::fromLatin1(kMovieRequestPath) +
                    pageAddress,
                QUrl::TolerantMode);
}

CDownloadVideo::CDownloadVideo(IUrlOpener* opener, QWidget* parent)
    : QDialog(parent), opener_(opener != nullptr ? opener : &desktopOpener_) {
    setWindowTitle(QString::fromLatin1(kCaption));
    MakeControls();
}

CDownloadVideo::~CDownloadVideo() = default;

void CDownloadVideo::MakeControls() {
    const CDialogUnits units(font());
    setFixedSize(units.Size(kWidthUnits, kHeightUnits));
    urlLabel_ = new QLabel(QString::fromLatin1(kVideoUrlLabel), this);
    urlLabel_->setGeometry(units.Rect(7, 25, 168, 15));
    addressEdit_ = MakeControl<DialogEdit>(this, 1006, units.Rect(7, 42, 243, 20));
    urlLabel_->setBuddy(addressEdit_);
    downloadButton_ = MakeControl<DialogButton>(this, 1, units.Rect(255, 41, 50, 22));
    downloadButton_->setText(QString::fromLatin1(kDownloadCaption));
    downloadButton_->setDefault(true);
    sampleLabel_ = new QLabel(QString::fromLatin1(kSampleUrlText), this);
    sampleLabel_->setGeometry(units.Rect(7, 65, 298, 16));
    connect(downloadButton_, &QPushButton::clicked, this, &CDownloadVideo::OnDownload);
}

void CDownloadVideo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        addressEdit_->setText(QString::fromStdString(address));
    }
}

// Whether the browser opened is not examined: the dialog reports nothing either way.
void CDownloadVideo::OnDownload() {
    address = addressEdit_->text().toStdString();
    opener_->Open(MovieRequestUrl(QString::fromStdString(address)));
    accept();
}

} // namespace brelox
