/*
 * Moves and stretches a window's anchored controls by fractions of its growth. Init forgets all
 * anchors, records the opening size, then applies the size limits and the grip. SetResize adds an
 * item or merges into one already kept. Size runs after each size change: it moves every live item
 * by its sizing times the growth, then applies the limits again. Rectangles stay in floats between
 * passes and are truncated only when handed to setGeometry.
 */
#include "ui/resize_layout.h"

#include <QStyle>
#include <algorithm>

namespace brelox {

namespace {

// Right and bottom are exclusive: a control 10 wide at x 5 gives left 5, right 15.
CXTResizeRect RectOf(const QRect& geometry) {
    return CXTResizeRect{static_cast<float>(geometry.x()), static_cast<float>(geometry.y()),
                         static_cast<float>(geometry.x() + geometry.width()),
                         static_cast<float>(geometry.y() + geometry.height())};
}

// The casts truncate, but the caller keeps the unrounded float rectangle, so the error does not
// build up.
QRect GeometryOf(const CXTResizeRect& rect) {
    return QRect(static_cast<int>(rect.left), static_cast<int>(rect.top),
                 static_cast<int>(rect.right - rect.left),
                 static_cast<int>(rect.bottom - rect.top));
}

// With growth 40 wide, sizing left 0 and right 1 stretches the control by 40; left and right both
// 0.5 moves it 20 without stretching.
CXTResizeRect Moved(const CXTResizeRect& rect, const CXTResizeRect& sizing, QSize growth) {
    const auto dx = static_cast<float>(growth.width());
    const auto dy = static_cast<float>(growth.height());
    return CXTResizeRect{rect.left + sizing.left * dx, rect.top + sizing.top * dy,
                         rect.right + sizing.right * dx, rect.bottom + sizing.bottom * dy};
}

} // namespace

CXTResizeRect& CXTResizeRect::operator+=(const CXTResizeRect& other) {
    left += other.left;
    top += other.top;
    right += other.right;
    bottom += other.bottom;
    return *this;
}

CXTResize::CXTResize(QWidget* window, unsigned flags) : window_(window), flags_(flags) {}

void CXTResize::Init() {
    RemoveAllControls();
    openingSize_ = window_->size();
    lastSize_ = openingSize_;
    // Left out, minimumSize_ keeps its default invalid size, which fails the width and height
    // checks in ApplySizeLimits, so no minimum is set.
    if (!HasFlag(noMinimumSize)) {
        minimumSize_ = openingSize_;
    }
    ApplySizeLimits();
    if (!HasFlag(noSizeGrip)) {
        CreateSizeGrip();
    }
}

void CXTResize::SetResize(QWidget* control, const CXTResizeRect& sizing, int id) {
    // Runs before the null check, so an id alone can add to an existing item even when control is
    // null.
    if (CXTResizeItem* item = FindItem(control, id)) {
        item->sizing += sizing;
        return;
    }
    if (control == nullptr) {
        return;
    }
    items_.push_back(CXTResizeItem{control, id, sizing, RectOf(control->geometry()), false});
}

void CXTResize::Size() {
    if (items_.empty()) {
        return;
    }
    const QSize now = window_->size();
    for (CXTResizeItem& item : items_) {
        if (item.control.isNull()) {
            continue;
        }
        // Opening 400x300, last pass 420x300, now 450x320: a started item grows by 30x20, a new
        // one by 50x20.
        const QSize growth = item.started ? now - lastSize_ : now - openingSize_;
        item.started = true;
        const CXTResizeRect moved = Moved(item.rect, item.sizing, growth);
        if (moved == item.rect) {
            continue;
        }
        item.control->setGeometry(GeometryOf(moved));
        item.rect = moved;
    }
    // Set only after the loop, so every item in one pass measures from the same size.
    lastSize_ = now;
    ApplySizeLimits();
}

// The newest item wins, as when the same control was anchored more than once before.
CXTResizeItem* CXTResize::FindItem(QWidget* control, int id) {
    const auto match = [&](const CXTResizeItem& item) {
        // An id of 0 never matches, so anchors without ids are told apart only by widget.
        return (control != nullptr && item.control == control) || (id != 0 && item.id == id);
    };
    const auto found = std::find_if(items_.rbegin(), items_.rend(), match);
    return found == items_.rend() ? nullptr : &*found;
}

// As large as a scroll bar is thick, one pixel in from the bottom-right corner.
void CXTResize::CreateSizeGrip() {
    // Kept across openings; Init cleared the items, so it is placed and anchored again each time.
    if (sizeGrip_.isNull()) {
        sizeGrip_ = new QSizeGrip(window_);
    }
    const int extent = window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
    sizeGrip_->setGeometry(window_->width() - extent - 1, window_->height() - extent - 1, extent,
                           extent);
    sizeGrip_->show();
    sizeGrip_->raise();
    // All four edges follow the whole growth, so the grip moves with the corner without
    // stretching.
    SetResize(sizeGrip_, CXTResizeRect{1, 1, 1, 1});
}

void CXTResize::ApplySizeLimits() {
    if (minimumSize_.width() > 0) {
        window_->setMinimumWidth(minimumSize_.width());
    }
    if (minimumSize_.height() > 0) {
        window_->setMinimumHeight(minimumSize_.height());
    }
    // After a pass this pins the width at its current value, so the window cannot be widened or
    // narrowed.
    if (HasFlag(noHorizontalResize)) {
        window_->setMaximumWidth(lastSize_.width());
    }
    if (HasFlag(noVerticalResize)) {
        window_->setMaximumHeight(lastSize_.height());
    }
}

} // namespace brelox
