/*
 * Shows the program's information and Yes/No boxes as modal QMessageBoxes captioned
 * kMessageBoxCaption. Show and AskYesNo build their box through Make or MakeQuestion, run it with
 * exec and destroy it on return.
 */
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

bool CQtMessageBox::AskYesNo(QWidget* parent, const QString& text) {
    return MakeQuestion(parent, text)->exec() == QMessageBox::Yes;
}

std::unique_ptr<QMessageBox> CQtMessageBox::MakeQuestion(QWidget* parent, const QString& text) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Warning, QString::fromLatin1(kMessageBoxCaption),
                                      text, QMessageBox::Yes | QMessageBox::No, parent);
    // Enter and Escape both give No, so only an explicit Yes makes AskYesNo return true.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

} // namespace brelox
