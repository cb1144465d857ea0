#pragma once

#include "ui/toolkit/xt_theme.h"

#include <QPushButton>

namespace brelox {

// A push button that shows one of the program's icons at 32 x 32 pixels beside its caption. The
// caption's "&" marks its keyboard mnemonic ("Add &File").
class CXTButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int kIconSide = 32;

    explicit CXTButton(QWidget* parent = nullptr);

    // The icon resource of that number (e.g. 125); a number with no icon leaves the previous one.
    void SetIconResource(int iconNumber);
    void SetTheme(XTTheme theme);
    XTTheme Theme() const { return ThemeOf(*this); }
};

} // namespace brelox
