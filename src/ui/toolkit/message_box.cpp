#include "ui/toolkit/message_box.h"

#include <QMessageBox>

namespace brelox {

void CQtMessageBox::Show(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kMessageBoxCaption), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

} // namespace brelox
