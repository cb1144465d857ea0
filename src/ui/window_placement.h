#pragma once

#include "model/settings.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace brelox {

// Where a window stands and how large it is: the top-left corner of its frame (title bar
// included) on the desktop, the size of its inside, and the size of the frame around it (empty
// when not known).
struct WindowPlacement {
    QPoint framePosition;
    QSize size;
    QSize frameSize;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The main window's placement of the last run, from the settings store; nullopt when none was
// kept or its size is not a size.
std::optional<WindowPlacement> LoadWindowPlacement(const ISettingsStore& store);
void SaveWindowPlacement(ISettingsStore& store, const WindowPlacement& placement);

// Where the window goes inside `available`, frame included: the saved placement moved as little
// as needed (its size made to fit, but never below `size`), or, without one, a window of `size`
// centred. A window larger than the area keeps the top-left corner of its frame inside, so that
// its title bar can always be reached. The frame is taken as large as it was in the saved
// placement, or else as `frameGuess` (a generous guess: the window manager has not framed the
// window yet).
WindowPlacement PlaceInside(const std::optional<WindowPlacement>& saved, QSize size,
                            const QMargins& frameGuess, const QRect& available);

} // namespace brelox
