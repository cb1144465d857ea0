#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace brelox {

// The push buttons, edit fields and drop-down lists of the add-file and advanced dialogs. One
// place to switch them to the themed toolkit controls, which keep the Qt base classes' interface.
using DialogButton = QPushButton;
using DialogEdit = QLineEdit;
using DialogComboBox = QComboBox;

} // namespace brelox
