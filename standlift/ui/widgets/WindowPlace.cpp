// Reading and applying a tool window's stored place.
#include "widgets/WindowPlace.h"

#include <QWidget>

namespace lecterna {

void ApplyWindowPlace(QWidget& window, const WindowGeometry& place) {
    window.move(place.Left, place.Top);
    window.resize(place.Width, place.Height);
}

WindowGeometry WindowPlaceOf(const QWidget& window) {
    WindowGeometry place;
    place.Top = window.y();
    place.Left = window.x();
    place.Width = window.width();
    place.Height = window.height();
    place.Visible = window.isVisible();
    return place;
}

}  // namespace lecterna
