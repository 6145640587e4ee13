// Drawing of the run order grid's entry rows: the cells of the selected block are
// highlighted (aqua while the window is active, button face while it is not), other
// cells are white.
#pragma once

#include <QStyledItemDelegate>

#include "widgets/ProgramGrid.h"

namespace lecterna {

struct RunOrderState;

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
    // A name cut off by its cell shows whole as the cell's tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const RunOrderState& FState;
    const bool& FWindowActive;
};

}  // namespace lecterna
