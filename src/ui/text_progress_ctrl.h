#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

class QPainter;

namespace brelox {

// A colour in the Windows COLORREF layout, 0x00BBGGRR, so that stored values read the same as the
// Windows program's. The top byte is not alpha: it marks special values such as kClrDefault.
using ColorRef = std::uint32_t;

// "Use the system colour": looked up in the widget's palette each time the colour is used.
inline constexpr ColorRef kClrDefault = 0xFF000000;

constexpr ColorRef Rgb(int red, int green, int blue) {
    return static_cast<ColorRef>(red & 0xFF) | static_cast<ColorRef>(green & 0xFF) << 8 |
           static_cast<ColorRef>(blue & 0xFF) << 16;
}
QColor ToQColor(ColorRef color);
ColorRef ToColorRef(const QColor& color);

// A progress bar that paints itself: a flat sunken border, the filled part, the rest, and a line
// of text (the window text, then optionally the percentage) in one colour over the bar and another
// over the background, split exactly at the bar's edge. In marquee mode a block runs back and
// forth on a timer instead. Every change repaints with update(), except a range change, which
// shows at the next repaint.
class CTextProgressCtrl : public QWidget {
    Q_OBJECT

public:
    struct Range {
        int low = 0;
        int high = 0;
    };
    // Any other value centres the text.
    enum TextAlign : int { kAlignStart = 0, kAlignCentre = 1, kAlignEnd = 2 };

    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    // Neither repaints nor re-clamps the position. Both return the old range packed as the minimum
    // in the low and the maximum in the high 16 bits.
    std::uint32_t SetRange(std::uint16_t minimum, std::uint16_t maximum);
    std::uint32_t SetRange32(int minimum, int maximum);
    // Returns the minimum or the maximum; fills `range` when given.
    int GetRange(bool wantMinimum, Range* range = nullptr) const;

    // The position is clamped to the range, whose upper end in marquee mode lies past the maximum
    // by the block length so that the block can leave the bar. These return the old position.
    int SetPos(int position);
    int DeltaPos(int increment);
    // Advances by the step; past either end it wraps around to the other end.
    int StepIt();
    int GetPos() const { return position_; }
    int SetStep(int step);

    // The setters return the old stored value (possibly kClrDefault); the getters the colour in
    // use, with kClrDefault resolved from the palette.
    ColorRef SetBarColor(ColorRef color);
    ColorRef SetBkColor(ColorRef color);
    ColorRef SetTextColor(ColorRef color);
    ColorRef SetBarTextColor(ColorRef color);
    ColorRef GetBarColor() const;
    ColorRef GetBkColor() const;
    ColorRef GetTextColor() const;
    ColorRef GetBarTextColor() const;

    // Returns the old setting.
    bool ShowPercent(bool show);
    // Returns the old alignment.
    int SetTextAlign(int align);
    // Percent of the inner length; returns the new value.
    int SetMarqueeSize(int percent);

    // Both ways turn the percentage off, and it stays off until ShowPercent(true). Returns `on`.
    bool SetMarquee(bool on, int intervalMs);
    bool IsMarquee() const { return marquee_; }
    // One tick of the marquee timer; public so that the tick can be driven without waiting.
    void StepMarquee();
    // +1 or -1, shared by every bar of the program.
    static int MarqueeDirection() { return marqueeDirection_; }

    // The bar grows from the bottom and the text runs upward.
    void SetVertical(bool vertical);
    bool IsVertical() const { return vertical_; }

    void SetWindowText(const QString& text);
    QString GetWindowText() const { return text_; }

    QSize sizeHint() const override;

    // What the bar shows: the window text, then the percentage when it is shown.
    QString Caption() const;
    // The position as a whole percentage of the range, 0 to kMostPercent; 0 for an empty range.
    int Percent() const;
    static constexpr int kMostPercent = 100;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Parts;

    int UpperLimit() const;
    double Fraction() const;
    QColor Resolved(ColorRef color, QPalette::ColorRole systemRole) const;
    ColorRef StoreColor(ColorRef& field, ColorRef color);
    // Tells assistive technology of a new value or text, as Qt's own progress bar does.
    void Announce();
    void PaintBorder(QPainter& painter) const;
    Parts SplitBar(const QRect& inner) const;
    void PaintParts(QPainter& painter, const Parts& parts) const;
    void PaintCaption(QPainter& painter, const QRect& inner, const Parts& parts) const;
    QPoint CaptionOrigin(const QRect& inner, int length, int height) const;

    int position_ = 0;
    int minimum_ = 0;
    int maximum_ = 100;
    int step_ = 10;
    ColorRef barColor_ = kClrDefault;
    ColorRef bkColor_ = kClrDefault;
    ColorRef textColor_ = kClrDefault;
    ColorRef barTextColor_ = kClrDefault;
    bool showPercent_ = true;
    int textAlign_ = kAlignCentre;
    int marqueeSize_ = 20;
    bool marquee_ = false;
    bool vertical_ = false;
    QString text_;
    QTimer marqueeTimer_;
    int announcedPercent_ = 0;
    QString announcedCaption_;

    static int marqueeDirection_;
};

} // namespace brelox
