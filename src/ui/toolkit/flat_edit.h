#pragma once

#include "ui/toolkit/xt_theme.h"

#include <QLineEdit>

namespace brelox {

// A single-line edit field drawn with a one-pixel frame that lights up under the mouse and with
// the keyboard focus.
class CXTFlatEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CXTFlatEdit(QWidget* parent = nullptr);

    void SetTheme(XTTheme theme);
    XTTheme Theme() const { return ThemeOf(*this); }
};

} // namespace brelox
