#include "ui/toolkit/message_box.h"

#include <QMessageBox>

namespace brelox {

void CQtMessageBox::Show(QWidget* parent, const QString& text) {
    Make(parent, text)->exec();
}

std::unique_ptr<QMessageBox> CQtMessageBox::Make(QWidget* parent, const QString& text) {
    return std::make_unique<QMessageBox>(QMessageBox::Information,
                                         QString::fromLatin1(kMessageBoxCaption), text,
                                         QMessageBox::Ok, parent);
}

} // namespace brelox
