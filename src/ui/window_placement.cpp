/*
 * Keeps the main window's placement across runs and fits it to the screen. Load and Save use the
 * same six integer settings. Load demands the four main ones and reads the two frame ones as 0
 * when they are absent, which leaves the frame size unknown. PlaceInside then turns a loaded
 * placement, or none, into one that lies within the available area.
 */
#include "ui/window_placement.h"

#include <algorithm>

namespace brelox {
namespace {

constexpr const char* kLeftKey = "WindowLeft";
constexpr const char* kTopKey = "WindowTop";
constexpr const char* kWidthKey = "WindowWidth";
constexpr const char* kHeightKey = "WindowHeight";
constexpr const char* kFrameWidthKey = "WindowFrameWidth";
constexpr const char* kFrameHeightKey = "WindowFrameHeight";

// The one coordinate of a span of `length` that lies inside [low, high) and is nearest `start`;
// a span longer than the range starts at its low end.
int KeptInside(int start, int length, int low, int high) {
    // A start of 1900 with length 400 in [0, 1920) gives min(1900, 1520) = 1520. A span of 2000
    // gives high - length = -80, which max raises to 0.
    return std::max(low, std::min(start, high - length));
}

} // namespace

std::optional<WindowPlacement> LoadWindowPlacement(const ISettingsStore& store) {
    for (const char* key : {kLeftKey, kTopKey, kWidthKey, kHeightKey}) {
        if (!store.Contains(key)) {
            return std::nullopt;
        }
    }
    const WindowPlacement placement{
        {store.ReadInt(kLeftKey, 0), store.ReadInt(kTopKey, 0)},
        {store.ReadInt(kWidthKey, 0), store.ReadInt(kHeightKey, 0)},
        {store.ReadInt(kFrameWidthKey, 0), store.ReadInt(kFrameHeightKey, 0)}};
    if (placement.size.width() <= 0 || placement.size.height() <= 0) {
        return std::nullopt;
    }
    return placement;
}

void SaveWindowPlacement(ISettingsStore& store, const WindowPlacement& placement) {
    store.WriteInt(kLeftKey, placement.framePosition.x());
    store.WriteInt(kTopKey, placement.framePosition.y());
    store.WriteInt(kWidthKey, placement.size.width());
    store.WriteInt(kHeightKey, placement.size.height());
    store.WriteInt(kFrameWidthKey, placement.frameSize.width());
    store.WriteInt(kFrameHeightKey, placement.frameSize.height());
}

WindowPlacement PlaceInside(const std::optional<WindowPlacement>& saved, QSize size,
                            const QMargins& frameGuess, const QRect& available) {
    // A saved frame size smaller than the inside, such as the 0 x 0 of an unknown frame, cannot
    // enclose it, so the guess is kept.
    QSize frame(frameGuess.left() + frameGuess.right(), frameGuess.top() + frameGuess.bottom());
    if (saved && saved->frameSize.width() >= saved->size.width() &&
        saved->frameSize.height() >= saved->size.height()) {
        frame = saved->frameSize - saved->size;
    }
    // A saved size may come from a larger screen; it shrinks to the area, never below `size`.
    const QSize inside =
        saved ? saved->size.boundedTo(available.size() - frame).expandedTo(size) : size;
    // Without a saved placement, an 800 x 600 window with a 16 x 40 frame in a 1920 x 1080 area at
    // the origin is 816 x 640 outside and is centred at (552, 220).
    const QSize outside = inside + frame;
    const QPoint wanted =
        saved ? saved->framePosition
              : available.topLeft() + QPoint((available.width() - outside.width()) / 2,
                                             (available.height() - outside.height()) / 2);
    const int x = KeptInside(wanted.x(), outside.width(), available.left(),
                             available.left() + available.width());
    const int y = KeptInside(wanted.y(), outside.height(), available.top(),
                             available.top() + available.height());
    return {{x, y}, inside, outside};
}

} // namespace brelox
