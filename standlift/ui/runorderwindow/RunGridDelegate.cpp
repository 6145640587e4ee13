// Cell painting of the run order grid.
#include "runorderwindow/RunGridDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>

#include "runorder/RunOrder.h"

#include <QApplication>

#include <algorithm>

namespace lecterna {

// The selection's first and last rows may come in either order, so min and max put them in order
// first. Row 0, the title row, is never highlighted. Example: FirstRow 5, LastRow 2, Column 1
// gives true for rows 2 to 5 of column 1 only.
bool RunGridCellHighlighted(const RunOrderState& state, int row, int column) {
    const RunOrderSelection& selection = state.Selection;
    if (row < 1 || column != selection.Column) return false;
    const int first = std::min(selection.FirstRow, selection.LastRow);
    const int last = std::max(selection.FirstRow, selection.LastRow);
    return row >= first && row <= last;
}

// Keeps references to the state and the active flag, so both must outlive the delegate, and each
// paint reads their current values.
RunGridDelegate::RunGridDelegate(const RunOrderState& state, const bool& windowActive, QObject* parent)
    : QStyledItemDelegate(parent), FState(state), FWindowActive(windowActive) {}

// The title row is always teal. Entry rows take ProgramGridFill from the highlight test, the
// active flag and the active button colour.
QColor RunGridDelegate::CellFill(int row, int column, const QPalette& palette) const {
    if (row == 0) return ProgramGridColours::Teal();
    return ProgramGridFill(RunGridCellHighlighted(FState, row, column), FWindowActive,
                           palette.color(QPalette::Active, QPalette::Button));
}

void RunGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    // Yellow text on the teal title row, black on entry rows.
    const QColor text = row == 0 ? ProgramGridColours::Yellow() : ProgramGridColours::Black();
    PaintProgramGridCell(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                         CellFill(row, index.column(), QApplication::palette()), text);
}

QSize RunGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Only the width comes from the base class; every row gets the fixed kProgramCellHeight.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kProgramCellHeight);
}

bool RunGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    // Only tooltip requests that have both an event and a view are handled here; anything else
    // goes to the base class.
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    return ShowClippedCellTip(*event, *view->viewport(), option.rect, index.data(Qt::DisplayRole).toString());
}

}  // namespace lecterna
