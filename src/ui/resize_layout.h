#pragma once

#include <QPointer>
#include <QSize>
#include <QSizeGrip>
#include <QWidget>
#include <vector>

namespace brelox {

// Four edges in floating point. As an anchor: the fraction of the window's growth that each edge
// follows (0 = it stays, 1 = it moves by the whole growth, 0.5 = by half); left and right follow
// the horizontal growth, top and bottom the vertical. As a control's rectangle: kept unrounded so
// that fractional moves add up exactly over many size changes.
struct CXTResizeRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    CXTResizeRect& operator+=(const CXTResizeRect& other);
    friend bool operator==(const CXTResizeRect&, const CXTResizeRect&) = default;
};

// One anchored control.
struct CXTResizeItem {
    QPointer<QWidget> control;
    // 0 when the control was anchored without an id.
    int id = 0;
    CXTResizeRect sizing;
    // In the coordinates of the control's parent (the window itself for a direct child).
    CXTResizeRect rect;
    // Until its first move the item follows the growth since the opening, so an anchor added after
    // the window has already changed size catches up.
    bool started = false;
};

// Moves and stretches the anchored controls of a window when its size changes, keeps the window
// from becoming smaller than it was at the opening, and gives it a size grip unless told not to.
class CXTResize {
public:
    enum Flag : unsigned {
        noSizeGrip = 1,
        // The width, or the height, stays as it was at the last layout pass.
        noHorizontalResize = 2,
        noVerticalResize = 4,
        noMinimumSize = 8,
        // Qt always clips a window's painting to its children and draws no group-box background,
        // so these two have nothing left to switch off; they are kept so the flag values stay
        // the ones callers know.
        noClipChildren = 16,
        noTransparentGroups = 32,
    };

    CXTResize(QWidget* window, unsigned flags);

    // The layout's part of an opening: forgets all anchors, takes the window's current size as the
    // opening size and applies the size limits and the size grip.
    void Init();
    // Anchors a control. A control anchored again, found by its widget or by its non-zero id,
    // keeps one item whose sizing is the sum of both.
    void SetResize(QWidget* control, const CXTResizeRect& sizing, int id = 0);
    // The layout pass after a size change.
    void Size();
    void RemoveAllControls() { items_.clear(); }

    unsigned Flags() const { return flags_; }
    void SetFlag(Flag flag) { flags_ |= flag; }
    bool HasFlag(Flag flag) const { return (flags_ & flag) != 0; }

    const std::vector<CXTResizeItem>& Items() const { return items_; }
    QSize OpeningSize() const { return openingSize_; }
    // nullptr when the window has none.
    QSizeGrip* SizeGrip() const { return sizeGrip_; }

private:
    CXTResizeItem* FindItem(QWidget* control, int id);
    void CreateSizeGrip();
    void ApplySizeLimits();

    QWidget* window_;
    unsigned flags_;
    QSize openingSize_;
    QSize lastSize_;
    QSize minimumSize_;
    QPointer<QSizeGrip> sizeGrip_;
    std::vector<CXTResizeItem> items_;
};

} // namespace brelox
