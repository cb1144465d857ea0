#pragma once

#include "ui/toolkit/url_opener.h"

#include <QDialog>
#include <QString>
#include <QUrl>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brelox {

inline constexpr const char* kMovieRequestPath = "/zevozoz/indexe.php?action=get_movie&url=";
inline constexpr const char* kVideoUrlLabel = "The URL of video:";
inline constexpr const char* kSampleUrlText =
    "Sample URL: http://www.youtube.com/watch?v=jNQXAC9IVRw";

// The publisher's page that fetches the video shown at `pageAddress`. The address is appended
// exactly as typed, not escaped: its own "&" and "#" reach that page as further query fields and
// as a fragment.
QUrl MovieRequestUrl(const QString& pageAddress);

// The add-URL dialog of the "&Download" button: the user types the address of a video page, and
// Download opens the publisher's page for it in the web browser, then closes the dialog with OK.
// The close box and Escape close it without opening anything.
//
// Controls carry their ids as objectName: button 1 (Download, the default), edit 1006.
class CDownloadVideo : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 141;

    // Without an opener, pages open in the system's web browser.
    explicit CDownloadVideo(IUrlOpener* opener = nullptr, QWidget* parent = nullptr);
    ~CDownloadVideo() override;

    // The address as typed, UTF-8.
    std::string address;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MakeControls();
    void OnDownload();

    CDesktopUrlOpener desktopOpener_;
    IUrlOpener* opener_;
    QPushButton* downloadButton_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QLabel* urlLabel_ = nullptr;
    QLabel* sampleLabel_ = nullptr;
};

} // namespace brelox
