// A tool window's stored place: where it stands, its client size and whether it is shown,
// read from the window when the settings are written and applied when it is created. A
// place that would leave the title bar out of reach is moved just onto the nearest screen.
#pragma once

#include "shell/Settings.h"

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace lecterna {

// Height allowed for a title bar the window manager has not drawn yet.
inline constexpr int kTitleBarAllowance = 32;
// Width of the title bar that must be on a screen for it to count as reachable.
inline constexpr int kReachableWidth = 100;

// Where a window whose frame is `frame` can be reached: `frame`'s own top-left when its
// title bar (the top `titleHeight` pixels) lies wholly within one screen's height and with
// at least 100 pixels (or all of it, if narrower) within that screen's width; otherwise
// moved just enough that the whole title bar is on the nearest screen.
QPoint ReachablePosition(const QRect& frame, int titleHeight, const QList<QRect>& screens);

// Moves and sizes `window` as stored, kept reachable on the present screens; showing it
// is left to the window.
void ApplyWindowPlace(QWidget& window, const WindowGeometry& place);
// Moves `window` to `topLeft`, kept reachable on the present screens.
void MoveWindowReachable(QWidget& window, QPoint topLeft);
WindowGeometry WindowPlaceOf(const QWidget& window);
// The place to write back for a window created at `stored`: as WindowPlaceOf, but a stored
// size the window could not take as it was is written as stored while the window keeps
// the size it was given in its place.
WindowGeometry WindowPlaceToStore(const QWidget& window, const WindowGeometry& stored);

}  // namespace lecterna
