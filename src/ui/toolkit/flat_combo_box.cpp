#include "ui/toolkit/flat_combo_box.h"

#include <QAbstractItemView>

namespace brelox {

CXTFlatComboBox::CXTFlatComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

// The open list is a widget of its own and takes the look separately.
void CXTFlatComboBox::SetTheme(XTTheme theme) {
    ApplyTheme(*this, theme, {view()});
}

} // namespace brelox
