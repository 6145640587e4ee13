// Drawing of the run order grid: Arial 10 everywhere; the title row teal with yellow text;
// the selected block aqua while the window is active and button face while it is not;
// other cells white with black text, 4 pixels in from the left, at the top of the cell.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace lecterna {

struct RunOrderState;

// Cells are 20 pixels high; a one-pixel grid line follows every cell, and stored column
// widths count the cell alone.
inline constexpr int kRunCellHeight = 20;
inline constexpr int kRunGridLine = 1;

namespace RunGridColours {
inline QColor Teal() { return QColor(0, 128, 128); }
inline QColor Yellow() { return QColor(255, 255, 0); }
inline QColor Aqua() { return QColor(0, 255, 255); }
inline QColor White() { return QColor(255, 255, 255); }
inline QColor Black() { return QColor(0, 0, 0); }
}  // namespace RunGridColours

// True when the cell lies in the selected block: the block starts in `column` and `row`
// (an entry row) lies between its first and last rows.
bool RunGridCellHighlighted(const RunOrderState& state, int row, int column);

// Draws the entry rows from the run order's selection; `windowActive` is read at every
// paint.
class RunGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    RunGridDelegate(const RunOrderState& state, const bool& windowActive, QObject* parent = nullptr);

    QColor CellFill(int row, int column, const QPalette& palette) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const RunOrderState& FState;
    const bool& FWindowActive;
};

// The title row, kept in view at the top of the grid. The edge after "Num" is where the
// operator resizes column 0.
class RunGridTitle final : public QHeaderView {
    Q_OBJECT

public:
    explicit RunGridTitle(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

}  // namespace lecterna
