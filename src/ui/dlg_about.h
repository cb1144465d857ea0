#pragma once

#include "ui/toolkit/url_opener.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <optional>

class QPushButton;

namespace brelox {

class CBitmapPicture;
class CXTHyperLink;

inline constexpr const char* kProgramVersion = "1.5.2";

// The information text of the about box: the program's title, then "Version: ..." and
// "Website: ..." on lines of their own, separated by "\r\n".
QString AboutInformation(const QString& programTitle);

// The about box: the logo centred at the top, the information text as a link to the publisher's
// web site, a Help button that opens the publisher's help page, and OK.
class CDlgAbout : public QDialog {
    Q_OBJECT

public:
    static constexpr int kLogoTop = 15;

    // Without an opener, pages open in the system's web browser.
    explicit CDlgAbout(QWidget* parent = nullptr, IUrlOpener* opener = nullptr);
    ~CDlgAbout() override;

    // Shown from the next opening on.
    void SetInformation(const QString& text) { information_ = text; }
    QString Information() const { return information_; }
    // Where the logo's top-left corner goes in a client area of `clientWidth` pixels.
    static QPoint LogoPosition(int clientWidth);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void MakeControls();
    void OnHelp();

    CDesktopUrlOpener desktopOpener_;
    IUrlOpener* opener_;
    QString information_;
    CXTHyperLink* link_ = nullptr;
    // Made with the dialog like every about box's picture, but never placed: the logo is painted
    // straight onto the dialog.
    CBitmapPicture* picture_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    std::optional<QImage> logo_;
};

} // namespace brelox
