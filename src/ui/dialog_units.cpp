#include "ui/dialog_units.h"

#include <QFontMetrics>

namespace brelox {
namespace {

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The average over both cases of the alphabet, rounded half up: the usual way to measure a
// dialog font.
int AverageCharWidth(const QFontMetrics& metrics) {
    return (metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / 26 + 1) / 2;
}

// units * base / divisor, rounded half up.
int Scale(int units, int base, int divisor) {
    return (2 * units * base + divisor) / (2 * divisor);
}

} // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    baseWidth_ = AverageCharWidth(metrics);
    baseHeight_ = metrics.height();
}

int CDialogUnits::X(int units) const {
    return Scale(units, baseWidth_, 4);
}

int CDialogUnits::Y(int units) const {
    return Scale(units, baseHeight_, 8);
}

QSize CDialogUnits::Size(int width, int height) const {
    return {X(width), Y(height)};
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
}

} // namespace brelox
