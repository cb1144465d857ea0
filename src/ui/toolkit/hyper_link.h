#pragma once

#include "ui/toolkit/url_opener.h"

#include <QLabel>
#include <QUrl>

namespace brelox {

// A label drawn as a link; a click anywhere on it opens its target address.
class CXTHyperLink : public QLabel {
    Q_OBJECT

public:
    // Without an opener the system's web browser is used.
    explicit CXTHyperLink(QWidget* parent = nullptr, IUrlOpener* opener = nullptr);

    void SetURL(const QUrl& url) { url_ = url; }
    QUrl URL() const { return url_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CDesktopUrlOpener desktopOpener_;
    IUrlOpener* opener_;
    QUrl url_;
};

} // namespace brelox
