#pragma once

#include "ui/toolkit/xt_theme.h"

#include <QComboBox>

namespace brelox {

// A drop-down list (the text cannot be edited) drawn as a flat field with a flat arrow button;
// its list opens below the field.
class CXTFlatComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CXTFlatComboBox(QWidget* parent = nullptr);

    void SetTheme(XTTheme theme);
    XTTheme Theme() const { return ThemeOf(*this); }
};

} // namespace brelox
