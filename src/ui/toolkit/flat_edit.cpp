/*
 * A QLineEdit whose SetTheme passes itself and the theme to ApplyTheme.
 */
#include "ui/toolkit/flat_edit.h"

namespace brelox {

CXTFlatEdit::CXTFlatEdit(QWidget* parent) : QLineEdit(parent) {}

void CXTFlatEdit::SetTheme(XTTheme theme) {
    ApplyTheme(*this, theme);
}

} // namespace brelox
