// Selection and input handling of the run order grid.
#include "runorderwindow/RunGridView.h"

#include "widgets/ProgramGrid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace lecterna {

RunGridView::RunGridView(QWidget* parent) : QTableView(parent) {
    setHorizontalHeader(new ProgramGridTitle(ProgramGridTitle::GridLines::TableGridLine, this));
    SetUpProgramGridView(*this);
    // Single selection governs clicks only. ExtendBlockTo writes multi-row blocks straight into
    // the selection model.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setDragEnabled(false);
}

int RunGridView::RowAtPoint(const QPoint& point) const {
    const int row = rowAt(point.y());
    // Both the row and the column must hit a cell. A point below the last row or right of the last
    // column gives -1.
    if (row < 0 || columnAt(point.x()) < 0) return -1;
    return row;
}

void RunGridView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        // Shift+click extends only when block selection is allowed and a current cell exists. The
        // current cell is not moved and stays the block's anchor.
        const bool extend =
            FBlockSelection && event->modifiers().testFlag(Qt::ShiftModifier) && currentIndex().isValid();
        if (extend) {
            ExtendBlockTo(index.row());
        } else {
            QTableView::mousePressEvent(event);
        }
        // The press may have moved the current cell to the other column: decide afterwards.
        FBlockDragging = event->button() == Qt::LeftButton && FBlockSelection;
    }
    // Sent for every press, including ones outside the cells, after the view has handled it.
    emit gridMouseDown(index.isValid() ? index.row() : -1);
}

void RunGridView::mouseMoveEvent(QMouseEvent* event) {
    emit gridMouseMove();
    if (FBlockDragging && event->buttons().testFlag(Qt::LeftButton)) {
        const int y = event->position().toPoint().y();
        int row = rowAt(y);
        // rowAt uses only y. Above the viewport the block end goes to the top visible row, and
        // below the cells to the last row. ExtendBlockTo then clamps it to the entry rows.
        if (row < 0) row = y < 0 ? rowAt(0) : model()->rowCount() - 1;
        ExtendBlockTo(row);
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void RunGridView::mouseReleaseEvent(QMouseEvent* event) {
    // Both values are read before the base call, because a release can change the current cell and
    // currentChanged then resets FBlockExtent. A drag from row 2 to row 5 is re-selected as 2..5
    // afterwards.
    const bool blockDragged = FBlockDragging && FBlockExtent >= 1;
    const int extent = FBlockExtent;
    QTableView::mouseReleaseEvent(event);
    // A release on a cell that was already selected selects it alone: keep the block.
    if (blockDragged) ExtendBlockTo(extent);
    FBlockDragging = false;
    emit gridMouseUp();
}

void RunGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    emit gridDoubleClick();
}

void RunGridView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        emit gridEnterKey();
        return;
    case Qt::Key_Delete:
        event->accept();
        emit gridDeleteKey();
        return;
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_PageUp:
        // Page keys move the block end by as many rows as fit in the viewport.
        step = -PageRows();
        break;
    case Qt::Key_PageDown:
        step = PageRows();
        break;
    default:
        break;
    }
    if (step != 0 && shift && FBlockSelection && currentIndex().isValid()) {
        // The block end starts at the current row when no block exists. For example, with current
        // row 3, Shift+Down selects rows 3..4.
        const int extent = FBlockExtent >= 1 ? FBlockExtent : currentIndex().row();
        ExtendBlockTo(extent + step);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RunGridView::keyReleaseEvent(QKeyEvent* event) {
    QTableView::keyReleaseEvent(event);
    emit gridKeyUp();
}

void RunGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Moving the current cell restarts the block at its new row.
    FBlockExtent = current.isValid() ? current.row() : -1;
    QTableView::currentChanged(current, previous);
}

void RunGridView::ExtendBlockTo(int row) {
    const QModelIndex current = currentIndex();
    const int rows = model() ? model()->rowCount() : 0;
    // At least one entry row besides the title row is needed.
    if (!current.isValid() || rows < 2) return;
    // Clamping keeps the block off the title row and inside the grid. With 6 rows, 0 becomes 1 and
    // 9 becomes 5.
    row = std::clamp(row, 1, rows - 1);
    FBlockExtent = row;
    const int column = current.column();
    const QItemSelection block(model()->index(std::min(current.row(), row), column),
                               model()->index(std::max(current.row(), row), column));
    // ClearAndSelect replaces the selection with the one-column range between the current row and
    // `row`. currentIndex is left as it is.
    selectionModel()->select(block, QItemSelectionModel::ClearAndSelect);
    scrollTo(model()->index(row, column));
}

int RunGridView::PageRows() const {
    // The row pitch is the cell height plus one grid line. The minimum of 1 still moves a step in
    // a tiny viewport.
    return std::max(1, viewport()->height() / (kProgramCellHeight + kProgramGridLine));
}

}  // namespace lecterna
