#pragma once

#include "ui/toolkit/flat_combo_box.h"
#include "ui/toolkit/flat_edit.h"
#include "ui/toolkit/xt_button.h"

#include <QRect>
#include <QString>

namespace brelox {

// The push buttons, edit fields and drop-down lists of the add-file and advanced dialogs: the
// toolkit's controls in the flat look that the main window uses too.
class DialogButton : public CXTButton {
public:
    explicit DialogButton(QWidget* parent) : CXTButton(parent) { SetTheme(xtThemeFlat); }
    DialogButton(const QString& text, QWidget* parent) : DialogButton(parent) { setText(text); }
};

class DialogEdit : public CXTFlatEdit {
public:
    explicit DialogEdit(QWidget* parent) : CXTFlatEdit(parent) { SetTheme(xtThemeFlat); }
};

class DialogComboBox : public CXTFlatComboBox {
public:
    explicit DialogComboBox(QWidget* parent) : CXTFlatComboBox(parent) { SetTheme(xtThemeFlat); }
};

// A control of a dialog template: named by its id, so that tests and screenshots find it, and
// placed at its rectangle in pixels.
template <typename Control> Control* MakeControl(QWidget* parent, int id, const QRect& geometry) {
    auto* control = new Control(parent);
    control->setObjectName(QString::number(id));
    control->setGeometry(geometry);
    return control;
}

} // namespace brelox
