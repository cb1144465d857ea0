#include "ui/toolkit/hyper_link.h"

#include <QMouseEvent>

namespace brelox {

CXTHyperLink::CXTHyperLink(QWidget* parent, IUrlOpener* opener)
    : QLabel(parent), opener_(opener != nullptr ? opener : &desktopOpener_) {
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Link));
    setPalette(colours);
}

void CXTHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the link and released elsewhere is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        url_.isValid()) {
        opener_->Open(url_);
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace brelox
