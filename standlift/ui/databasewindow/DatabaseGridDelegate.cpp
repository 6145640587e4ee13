// Cell painting of the database grid.
#include "databasewindow/DatabaseGridDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>

namespace lecterna {

// Both references are read on every paint, so the row and flag they name must outlive the
// delegate.
DatabaseGridDelegate::DatabaseGridDelegate(const int& databaseRow, const bool& windowActive, QObject* parent)
    : QStyledItemDelegate(parent), FDatabaseRow(databaseRow), FWindowActive(windowActive) {}

QColor DatabaseGridDelegate::RowFill(int row, const QPalette& palette) const {
    // The inactive fill uses the palette's Active button colour, so it stays the same whether or
    // not the palette is in its active group.
    return ProgramGridFill(row == FDatabaseRow, FWindowActive, palette.color(QPalette::Active, QPalette::Button));
}

void DatabaseGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    // Row 0 holds the headings and is drawn yellow on teal instead of with a row fill.
    if (index.row() == 0) {
        PaintProgramGridCell(*painter, option.rect, text, ProgramGridColours::Teal(), ProgramGridColours::Yellow());
        return;
    }
    PaintProgramGridCell(*painter, option.rect, text, RowFill(index.row(), option.palette),
                         ProgramGridColours::Black());
}

QSize DatabaseGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Width 0 leaves the width to the column sizes; only the row height is fixed.
    return QSize(0, kProgramCellHeight);
}

bool DatabaseGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    // Events other than tooltips, or calls without an event or view, go to the base class.
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    return ShowClippedCellTip(*event, *view->viewport(), option.rect, index.data(Qt::DisplayRole).toString());
}

}  // namespace lecterna
