// A tool window's stored place: where it stands, its client size and whether it is shown,
// read from the window when the settings are written and applied when it is created.
#pragma once

#include "shell/Settings.h"

class QWidget;

namespace lecterna {

// Moves and sizes `window` as stored; showing it is left to the window.
void ApplyWindowPlace(QWidget& window, const WindowGeometry& place);
WindowGeometry WindowPlaceOf(const QWidget& window);

}  // namespace lecterna
