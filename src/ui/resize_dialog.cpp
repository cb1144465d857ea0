#include "ui/resize_dialog.h"

#include <QShowEvent>

namespace brelox {

CXTResizeDialog::CXTResizeDialog(QWidget* parent, unsigned flags, Border border)
    : QDialog(parent), resize_(this, flags), border_(border) {}

void CXTResizeDialog::SetResize(QWidget* control, const CXTResizeRect& sizing, int id) {
    resize_.SetResize(control, sizing, id);
}

void CXTResizeDialog::OnInitDialog() {
    if (!HasSizingBorder()) {
        resize_.SetFlag(CXTResize::noSizeGrip);
    }
    resize_.Init();
}

// A spontaneous show is the window system giving back a minimised dialog, not an opening.
void CXTResizeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        OnInitDialog();
    }
}

void CXTResizeDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    resize_.Size();
}

} // namespace brelox
