/*
 * Implements the self-painting progress bar: setters store state, clamp the position, call
 * update() and, where the value or caption may change, Announce(), which tells assistive
 * technology only of real changes. Each paint builds an off-screen picture: the border, then
 * SplitBar cuts the inner rectangle into the part before the bar, the bar and the part after,
 * PaintParts fills them and PaintCaption draws the caption once per part in that part's colour.
 * Colours are stored as ColorRef and kClrDefault is resolved from the palette at each use. In
 * marquee mode a timer calls StepMarquee, which moves the position one unit per tick and turns at
 * either end.
 */
#include "ui/text_progress_ctrl.h"

#include "ui/text_progress_accessible.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <limits>
#include <utility>

namespace brelox {

namespace {

constexpr int kBorderWidth = 1;
constexpr int kStartMargin = 2;
constexpr int kEndMargin = 3;
// The length along the bar in sizeHint, whichever way it runs; the thickness comes from the font.
constexpr int kHintLength = 200;
constexpr int kHintTextPadding = 4;

// Truncates towards zero like the original arithmetic, saturating instead of overflowing when a
// range change has left the position far outside the range.
int TruncToInt(double value) {
    // Clamping to plus or minus 1e9 keeps the cast inside int: 3e9 comes back as 1000000000.
    constexpr double kLimit = 1e9;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// Used where a sum is worked out in 64 bits: INT_MAX + 10 comes back as INT_MAX.
int SaturateToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Each bound keeps only its low 16 bits: minimum 0 and maximum 100 pack to 0x00640000.
std::uint32_t PackRange(int minimum, int maximum) {
    return (static_cast<std::uint32_t>(minimum) & 0xFFFF) |
           (static_cast<std::uint32_t>(maximum) & 0xFFFF) << 16;
}

// Right and bottom are exclusive here, as in the bar's arithmetic; an inverted rectangle is empty
// rather than flipped.
QRect FromEdges(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) {
        return QRect();
    }
    return QRect(left, top, right - left, bottom - top);
}

// One past the last pixel, unlike QRect::right(): x 0 and width 10 give 10, where right() gives 9.
int RightOf(const QRect& rect) {
    return rect.x() + rect.width();
}

int BottomOf(const QRect& rect) {
    return rect.y() + rect.height();
}

} // namespace

// An empty rectangle stands for an absent part.
struct CTextProgressCtrl::Parts {
    QRect before;
    QRect bar;
    QRect after;
};

// Static, so every bar turns together; it starts moving towards the maximum.
int CTextProgressCtrl::marqueeDirection_ = +1;

// Red is the low byte and blue the third; the top byte, kClrDefault's mark included, is dropped,
// which is why Resolved checks for kClrDefault before calling this.
QColor ToQColor(ColorRef color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Alpha is dropped, so a palette colour comes back as a plain ColorRef, never as kClrDefault.
ColorRef ToColorRef(const QColor& color) {
    return Rgb(color.red(), color.green(), color.blue());
}

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted from the off-screen picture, so Qt need not clear anything first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&marqueeTimer_, &QTimer::timeout, this, &CTextProgressCtrl::StepMarquee);
    CTextProgressAccessible::Install();
    // Starts from the current caption so that the first Announce reports only a real change; with
    // the defaults that is an empty text plus "0%".
    announcedCaption_ = Caption();
}

// The 16-bit bounds widen to int without sign, so 0xFFFF means 65535 here.
std::uint32_t CTextProgressCtrl::SetRange(std::uint16_t minimum, std::uint16_t maximum) {
    return SetRange32(minimum, maximum);
}

std::uint32_t CTextProgressCtrl::SetRange32(int minimum, int maximum) {
    const std::uint32_t old = PackRange(minimum_, maximum_);
    minimum_ = minimum;
    maximum_ = maximum;
    return old;
}

int CTextProgressCtrl::GetRange(bool wantMinimum, Range* range) const {
    if (range != nullptr) {
        *range = Range{minimum_, maximum_};
    }
    return wantMinimum ? minimum_ : maximum_;
}

int CTextProgressCtrl::SetPos(int position) {
    const int old = position_;
    // In this order the upper limit wins for an inverted range: minimum 50, maximum 10 and
    // position 30 give 10.
    position_ = std::min(std::max(position, minimum_), UpperLimit());
    update();
    // After the store, since Announce reads the new position through Percent and Caption.
    Announce();
    return old;
}

int CTextProgressCtrl::DeltaPos(int increment) {
    // Summed in 64 bits so that a large increment saturates before SetPos clamps it to the range.
    return SetPos(SaturateToInt(std::int64_t{position_} + increment));
}

int CTextProgressCtrl::StepIt() {
    const std::int64_t next = std::int64_t{position_} + step_;
    // A negative step wraps downward: range 0..100, position 3 and step -10 give -7, which is 7
    // below the minimum, so the position becomes 100 - 7 = 93.
    if (next < minimum_) {
        return SetPos(SaturateToInt(maximum_ - (minimum_ - next)));
    }
    // Range 0..100, step 10 and position 95 give 105, which is 5 past the maximum, so the position
    // becomes 0 + 5 = 5.
    if (next > maximum_) {
        return SetPos(SaturateToInt(minimum_ + (next - maximum_)));
    }
    return SetPos(static_cast<int>(next));
}

int CTextProgressCtrl::SetStep(int step) {
    // The new step is used from the next StepIt on; nothing is repainted.
    return std::exchange(step_, step);
}

ColorRef CTextProgressCtrl::SetBarColor(ColorRef color) {
    return StoreColor(barColor_, color);
}

ColorRef CTextProgressCtrl::SetBkColor(ColorRef color) {
    return StoreColor(bkColor_, color);
}

ColorRef CTextProgressCtrl::SetTextColor(ColorRef color) {
    return StoreColor(textColor_, color);
}

ColorRef CTextProgressCtrl::SetBarTextColor(ColorRef color) {
    return StoreColor(barTextColor_, color);
}

// Each getter resolves with the same palette role the painter uses for that colour, so it returns
// the colour on screen.
ColorRef CTextProgressCtrl::GetBarColor() const {
    return ToColorRef(Resolved(barColor_, QPalette::Highlight));
}

ColorRef CTextProgressCtrl::GetBkColor() const {
    return ToColorRef(Resolved(bkColor_, QPalette::Button));
}

ColorRef CTextProgressCtrl::GetTextColor() const {
    return ToColorRef(Resolved(textColor_, QPalette::WindowText));
}

ColorRef CTextProgressCtrl::GetBarTextColor() const {
    return ToColorRef(Resolved(barTextColor_, QPalette::Base));
}

bool CTextProgressCtrl::ShowPercent(bool show) {
    const bool old = std::exchange(showPercent_, show);
    update();
    Announce();
    return old;
}

int CTextProgressCtrl::SetTextAlign(int align) {
    // Alignment moves the text but leaves the caption as it is, so nothing is announced.
    const int old = std::exchange(textAlign_, align);
    update();
    return old;
}

int CTextProgressCtrl::SetMarqueeSize(int percent) {
    // Not clamped: UpperLimit and SplitBar both read it as a percentage of the bar.
    marqueeSize_ = percent;
    update();
    return marqueeSize_;
}

bool CTextProgressCtrl::SetMarquee(bool on, int intervalMs) {
    // Cleared both ways, so the caption never shows a percentage of a position that only moves the
    // block.
    showPercent_ = false;
    marquee_ = on;
    if (on) {
        marqueeTimer_.start(intervalMs);
    } else {
        // The position stays where the block stopped, even past the maximum, until the next
        // SetPos; SplitBar cuts the bar to the inner rectangle meanwhile.
        marqueeTimer_.stop();
    }
    update();
    Announce();
    return on;
}

void CTextProgressCtrl::StepMarquee() {
    const int position = position_;
    // Turns before stepping, so that each end sends the block back inward: with range 0..100 and
    // the default block of 20 the upper limit is 120, so at 120 the direction becomes -1 and the
    // next position is 119.
    if (marqueeDirection_ > 0 && position >= UpperLimit()) {
        marqueeDirection_ = -1;
    } else if (marqueeDirection_ < 0 && position <= minimum_) {
        marqueeDirection_ = +1;
    }
    // SetPos clamps the result, so a position left far outside a changed range is pulled back to
    // the nearest end on the first tick.
    SetPos(SaturateToInt(std::int64_t{position} + marqueeDirection_));
}

void CTextProgressCtrl::SetVertical(bool vertical) {
    vertical_ = vertical;
    // The size hint swaps length and thickness, so the layout must ask again.
    updateGeometry();
    update();
}

// Repaints although the owner follows a text change with a position change anyway: a picture
// that already shows the new text costs nothing and cannot go stale.
void CTextProgressCtrl::SetWindowText(const QString& text) {
    text_ = text;
    update();
    Announce();
}

QSize CTextProgressCtrl::sizeHint() const {
    // One line of text plus padding and border on both sides: a font height of 16 gives 16 + 2 *
    // (1 + 4) = 26.
    const int thickness = fontMetrics().height() + 2 * (kBorderWidth + kHintTextPadding);
    return vertical_ ? QSize(thickness, kHintLength) : QSize(kHintLength, thickness);
}

// In marquee mode the block's trailing edge must be able to reach the end of the bar.
int CTextProgressCtrl::UpperLimit() const {
    if (!marquee_) {
        return maximum_;
    }
    // The maximum stretched by the block share and rounded: maximum 50 and a block of 25 give (125
    // * 50 + 0.5) / 100 = 62.505, so 62.
    return TruncToInt(((marqueeSize_ + 100.0) * maximum_ + 0.5) / 100.0);
}

double CTextProgressCtrl::Fraction() const {
    // In double so that the width of a range spanning most of int cannot overflow; the result
    // passes 1 when the position is past the maximum, as in marquee mode: 110 in 0..100 gives 1.1.
    return (static_cast<double>(position_) - minimum_) / (static_cast<double>(maximum_) - minimum_);
}

QColor CTextProgressCtrl::Resolved(ColorRef color, QPalette::ColorRole systemRole) const {
    // Looked up at each use, so a palette change shows at the next paint with nothing stored.
    return color == kClrDefault ? palette().color(systemRole) : ToQColor(color);
}

ColorRef CTextProgressCtrl::StoreColor(ColorRef& field, ColorRef color) {
    // Every colour setter goes through here; a colour changes neither value nor text, so nothing
    // is announced.
    const ColorRef old = std::exchange(field, color);
    update();
    return old;
}

QString CTextProgressCtrl::Caption() const {
    if (!showPercent_) {
        return text_;
    }
    // Rounded half up and appended straight after the text: text "clip:" at 41.6% gives
    // "clip:42%".
    return text_ + QString::asprintf("%d%%", TruncToInt(Fraction() * 100 + 0.5));
}

int CTextProgressCtrl::Percent() const {
    if (minimum_ >= maximum_) {
        return 0;
    }
    // The same rounding as Caption but clamped, so a marquee position of 120 in 0..100 reports
    // 100.
    return std::clamp(TruncToInt(Fraction() * 100 + 0.5), 0, kMostPercent);
}

void CTextProgressCtrl::Announce() {
    // Nothing is computed without an assistive client; the first active call then reports only
    // what differs from the values last announced.
    if (!QAccessible::isActive()) {
        return;
    }
    // Each event fires only on a change from what was last sent, so repeated calls at the same
    // percentage send nothing.
    if (const int percent = Percent(); percent != announcedPercent_) {
        announcedPercent_ = percent;
        QAccessibleValueChangeEvent event(this, percent);
        QAccessible::updateAccessibility(&event);
    }
    if (QString caption = Caption(); caption != announcedCaption_) {
        announcedCaption_ = std::move(caption);
        // DescriptionChanged, because the accessible interface reports the caption as the
        // description.
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// An empty or inverted range has no bar to show: the border and the background only, so that the
// control still looks like itself.
void CTextProgressCtrl::paintEvent(QPaintEvent*) {
    // Sized in device pixels so the picture stays sharp on high-density screens, then given the
    // same ratio so painting uses widget coordinates.
    QPixmap picture(size() * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    {
        QPainter painter(&picture);
        painter.setFont(font());
        PaintBorder(painter);
        const QRect inner =
            rect().adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
        if (minimum_ >= maximum_) {
            painter.fillRect(inner, Resolved(bkColor_, QPalette::Button));
        } else {
            const Parts parts = SplitBar(inner);
            PaintParts(painter, parts);
            // Last, so the caption lies over the filled parts.
            PaintCaption(painter, inner, parts);
        }
    }
    QPainter(this).drawPixmap(0, 0, picture);
}

// A flat sunken edge: one line in the shadow colour all round, no light side.
void CTextProgressCtrl::PaintBorder(QPainter& painter) const {
    const QColor shadow = palette().color(QPalette::Dark);
    painter.fillRect(0, 0, width(), kBorderWidth, shadow);
    painter.fillRect(0, 0, kBorderWidth, height(), shadow);
    painter.fillRect(0, height() - kBorderWidth, width(), kBorderWidth, shadow);
    painter.fillRect(width() - kBorderWidth, 0, kBorderWidth, height(), shadow);
}

// Parts are cut to the inner rectangle, so a position left outside a changed range cannot paint
// over the border.
CTextProgressCtrl::Parts CTextProgressCtrl::SplitBar(const QRect& inner) const {
    const int left = inner.x(), top = inner.y(), right = RightOf(inner), bottom = BottomOf(inner);
    // Width for a horizontal bar, height for a vertical one.
    const int length = vertical_ ? inner.height() : inner.width();
    // Truncated: 197 pixels at 0.5 fill 98.
    const int filled = TruncToInt(length * Fraction());
    // Rounded to nearest: 198 pixels at 20% give (3960 + 50) / 100 = 40.
    const int block = SaturateToInt((std::int64_t{length} * marqueeSize_ + 50) / 100);
    Parts parts;
    if (!vertical_) {
        const int edge = left + filled;
        // In marquee mode the bar is only the block ending at the edge; while it enters, trailing
        // lies left of the inner rectangle, so the bar starts at left and before comes out empty.
        const int trailing = marquee_ ? edge - block : left;
        parts.bar = FromEdges(std::max(trailing, left), top, std::min(edge, right), bottom);
        parts.before = FromEdges(left, top, trailing, bottom);
        parts.after = FromEdges(edge, top, right, bottom);
    } else {
        // A vertical bar grows upward from the bottom, so before lies below the bar and after
        // above it.
        const int edge = bottom - filled;
        const int trailing = marquee_ ? edge + block : bottom;
        parts.bar = FromEdges(left, std::max(edge, top), right, std::min(trailing, bottom));
        parts.before = FromEdges(left, trailing, right, bottom);
        parts.after = FromEdges(left, top, right, edge);
    }
    parts.before = parts.before.intersected(inner);
    parts.bar = parts.bar.intersected(inner);
    parts.after = parts.after.intersected(inner);
    return parts;
}

void CTextProgressCtrl::PaintParts(QPainter& painter, const Parts& parts) const {
    const QColor background = Resolved(bkColor_, QPalette::Button);
    painter.fillRect(parts.before, background);
    painter.fillRect(parts.bar, Resolved(barColor_, QPalette::Highlight));
    painter.fillRect(parts.after, background);
}

// The same text is drawn once per part, clipped to it, so a character cut by the bar's edge shows
// in both colours.
void CTextProgressCtrl::PaintCaption(QPainter& painter, const QRect& inner,
                                     const Parts& parts) const {
    const QString caption = Caption();
    // Nothing to draw, e.g. in marquee mode with no window text.
    if (caption.isEmpty()) {
        return;
    }
    const QFontMetrics metrics(font());
    // The origin is worked out once, so every pass puts the text at the same place and only clip
    // and colour differ.
    const QPoint origin =
        CaptionOrigin(inner, metrics.horizontalAdvance(caption), metrics.height());
    const QColor text = Resolved(textColor_, QPalette::WindowText);
    const QColor barText = Resolved(barTextColor_, QPalette::Base);
    const std::pair<QRect, QColor> passes[] = {
        {parts.before, text}, {parts.bar, barText}, {parts.after, text}};
    for (const auto& [clip, color] : passes) {
        // Absent parts are skipped, e.g. before in a bar outside marquee mode.
        if (clip.isEmpty()) {
            continue;
        }
        // save and restore undo the clip, pen and transform before the next pass.
        painter.save();
        painter.setClipRect(clip);
        painter.setPen(color);
        painter.translate(origin);
        if (vertical_) {
            // Rotating by -90 degrees about the origin makes the text run from the origin towards
            // the top.
            painter.rotate(-90);
        }
        // At the ascent, so that the origin is the top of the text cell rather than its baseline.
        painter.drawText(0, metrics.ascent(), caption);
        painter.restore();
    }
}

// The text cell's top-left corner before rotation; vertical text starts there and runs upward.
QPoint CTextProgressCtrl::CaptionOrigin(const QRect& inner, int length, int height) const {
    const int left = inner.x(), top = inner.y(), right = RightOf(inner), bottom = BottomOf(inner);
    if (!vertical_) {
        // Centred across the thickness: inner height 24 and text height 16 give y = top + 4.
        const int y = top + (bottom - height - top) / 2;
        switch (textAlign_) {
        case kAlignStart:
            return QPoint(left + kStartMargin, y);
        case kAlignEnd:
            // Inner right 200 and text 60 long give x = 137.
            return QPoint(right - length - kEndMargin, y);
        default:
            // Inner 0..200 and text 60 long give x = 70.
            return QPoint(left + (right - length - left) / 2, y);
        }
    }
    const int x = left + (right - height - left) / 2;
    switch (textAlign_) {
    case kAlignStart:
        // The text starts near the bottom because it runs upward; the end margin is the one at the
        // bottom here.
        return QPoint(x, bottom - kEndMargin);
    case kAlignEnd:
        // The text's far end lands kStartMargin below the top.
        return QPoint(x, top + length + kStartMargin);
    default:
        // Inner 0..200 and text 60 long start at y = 130 and end at 70.
        return QPoint(x, top + length + (bottom - length - top) / 2);
    }
}

} // namespace brelox
