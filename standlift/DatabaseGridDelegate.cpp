// Cell painting of the database grid and its header row.
#include "DatabaseGridDelegate.h"

#include <QPainter>

namespace lecterna {

// A fresh font is built on each call and used by every cell.
QFont DatabaseGridFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    return font;
}

// save and restore keep the clip, font and pen from leaking into the next cell. The clip keeps
// long text inside its cell.
void PaintDatabaseCell(QPainter& painter, const QRect& cell, const QString& text, const QColor& fill,
                       const QColor& textColour) {
    painter.save();
    painter.setClipRect(cell);
    painter.fillRect(cell, fill);
    painter.setFont(DatabaseGridFont());
    painter.setPen(textColour);
    // The text rectangle starts 4 pixels in from the cell's left edge.
    painter.drawText(cell.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

// Both values are held by reference. The window's row and active flag must outlive the delegate,
// and each paint sees their current values.
DatabaseGridDelegate::DatabaseGridDelegate(const int& databaseRow, const bool& windowActive, QObject* parent)
    : QStyledItemDelegate(parent), FDatabaseRow(databaseRow), FWindowActive(windowActive) {}

// For example, with FDatabaseRow at 3, row 3 is aqua while the window is active and the active
// button colour otherwise, and every other row is white.
QColor DatabaseGridDelegate::RowFill(int row, const QPalette& palette) const {
    if (row != FDatabaseRow) return DatabaseGridColours::White();
    return FWindowActive ? DatabaseGridColours::Aqua() : palette.color(QPalette::Active, QPalette::Button);
}

void DatabaseGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    // Model row 0 is drawn teal with yellow text whatever the selected row is.
    if (index.row() == 0) {
        PaintDatabaseCell(*painter, option.rect, text, DatabaseGridColours::Teal(), DatabaseGridColours::Yellow());
        return;
    }
    PaintDatabaseCell(*painter, option.rect, text, RowFill(index.row(), option.palette), DatabaseGridColours::Black());
}

// The width of 0 leaves widths to the columns, and every row is 20 pixels high.
QSize DatabaseGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(0, kDatabaseCellHeight);
}

// The header cannot be clicked, moved or highlighted. Interactive mode lets the operator drag
// column edges, down to a 1-pixel minimum.
DatabaseGridHeader::DatabaseGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setMinimumSectionSize(kDatabaseGridLine);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// 20 for the cell plus 1 for its grid line gives 21.
QSize DatabaseGridHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(kDatabaseCellHeight + kDatabaseGridLine);
    return size;
}

void DatabaseGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    // The cell leaves room for the grid line on its right and bottom, as in the rows below.
    const QRect cell = rect.adjusted(0, 0, -kDatabaseGridLine, -kDatabaseGridLine);
    painter->save();
    // The whole section is filled with the Mid colour first, so the 1-pixel strips left outside
    // the cell show as grid lines.
    painter->fillRect(rect, palette().color(QPalette::Mid));
    painter->restore();
    // Without a model, the header cell is drawn empty.
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    PaintDatabaseCell(*painter, cell, text, DatabaseGridColours::Teal(), DatabaseGridColours::Yellow());
}

}  // namespace lecterna
