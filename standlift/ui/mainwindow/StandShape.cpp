// Drawing of the stand figure shapes.
#include "mainwindow/StandShape.h"

#include <QPainter>

#include <algorithm>

namespace lecterna {

StandShape::StandShape(Kind kind, QWidget* parent) : QWidget(parent), FKind(kind) {}

void StandShape::SetOutline(const QColor& colour, Qt::PenStyle style) {
    if (colour == FOutline && style == FOutlineStyle) return;
    FOutline = colour;
    FOutlineStyle = style;
    update();
}

void StandShape::SetFill(const QColor& colour) {
    if (colour == FFill) return;
    FFill = colour;
    update();
}

void StandShape::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    QPen pen(FOutline, 1, FOutlineStyle);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(FFill.isValid() ? QBrush(FFill) : QBrush(Qt::NoBrush));
    if (FKind == Kind::Rectangle) {
        // The outline lies inside the bounds, as thin as the column may get.
        painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
        return;
    }
    // A square as large as the bounds allow, centred, with corners rounded by an eighth.
    const int side = std::min(width(), height());
    const QRectF square((width() - side) / 2 + 0.5, (height() - side) / 2 + 0.5, side - 1, side - 1);
    const qreal radius = side / 8.0;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(square, radius, radius);
}

}  // namespace lecterna
