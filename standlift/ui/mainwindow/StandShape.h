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

    Kind ShapeKind() const { return kind_; }
    QColor OutlineColour() const { return outline_; }
    Qt::PenStyle OutlineStyle() const { return outlineStyle_; }
    QColor FillColour() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QColor outline_ = Qt::black;
    Qt::PenStyle outlineStyle_ = Qt::SolidLine;
    QColor fill_;
};

}  // namespace lecterna
