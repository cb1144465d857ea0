#pragma once

#include "ui/toolkit/flat_combo_box.h"
#include "ui/toolkit/flat_edit.h"
#include "ui/toolkit/xt_button.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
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

// Ties `label` to its field, which a screen reader then names by the label. A drop-down list's list
// of choices is a control of its own there, and is named by the label too; call this again when
// the label's text changes.
inline void TieLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    if (auto* list = qobject_cast<QComboBox*>(field)) {
        QString name = label->text();
        if (name.endsWith(QLatin1Char(':'))) {
            name.chop(1);
        }
        list->view()->setAccessibleName(name);
    }
}

} // namespace brelox
