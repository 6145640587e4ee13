// The shapes of a stand figure: the rounded-square glass and position marker and the
// rectangular column, drawn with an outline and a fill that the stand's look sets.
#pragma once

#include <QColor>
#include <QWidget>

namespace lecterna {

class StandShape : public QWidget {
    Q_OBJECT

public:
    enum class Kind { RoundSquare, Rectangle };

    StandShape(Kind kind, QWidget* parent);

    void SetOutline(const QColor& colour, Qt::PenStyle style);
    // An invalid colour leaves the inside transparent.
    void SetFill(const QColor& colour);

    Kind ShapeKind() const { return FKind; }
    QColor OutlineColour() const { return FOutline; }
    Qt::PenStyle OutlineStyle() const { return FOutlineStyle; }
    QColor FillColour() const { return FFill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind FKind;
    QColor FOutline = Qt::black;
    Qt::PenStyle FOutlineStyle = Qt::SolidLine;
    QColor FFill;
};

}  // namespace lecterna
