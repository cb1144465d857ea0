#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace brelox {

// Dialog templates are given in dialog units, which scale with the dialog's font: a horizontal unit
// is a quarter of the font's average character width, a vertical one an eighth of its height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    // From a font already measured: its average character width and its height, in pixels.
    CDialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}

    int X(int units) const;
    int Y(int units) const;
    QSize Size(int width, int height) const;
    QRect Rect(int x, int y, int width, int height) const;

    int BaseWidth() const { return baseWidth_; }
    int BaseHeight() const { return baseHeight_; }

private:
    int baseWidth_;
    int baseHeight_;
};

} // namespace brelox
