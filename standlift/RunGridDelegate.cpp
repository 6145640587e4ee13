// Cell painting of the run order grid.
#include "RunGridDelegate.h"

#include "RunGridModel.h"
#include "runorder/RunOrder.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace lecterna {
namespace {

// Pixels between a cell's left edge and its text.
constexpr int kTextIndent = 4;

// Fills the cell (the grid line after it is the view's) and writes the text.
void PaintRunGridCell(QPainter& painter, const QRect& cell, const QString& text, const QColor& fill,
                      const QColor& textColour) {
    // The fill covers only the cell rectangle, so the grid line beside it is left to the view.
    // save and restore keep the clip, font and pen from reaching other cells.
    painter.save();
    painter.fillRect(cell, fill);
    painter.setClipRect(cell);
    painter.setFont(RunGridFont());
    painter.setPen(textColour);
    painter.drawText(cell.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

}  // namespace

// Row 0 is never highlighted, and only the selection's column can be. The selection's ends may
// come in either order, so min and max order them. For example, FirstRow 5 and LastRow 2 in column
// 1 highlight rows 2 to 5 of column 1, and row 6 stays white.
bool RunGridCellHighlighted(const RunOrderState& state, int row, int column) {
    const RunOrderSelection& selection = state.Selection;
    if (row < 1 || column != selection.Column) return false;
    const int first = std::min(selection.FirstRow, selection.LastRow);
    const int last = std::max(selection.FirstRow, selection.LastRow);
    return row >= first && row <= last;
}

// The state and the active flag are held by reference. They must outlive the delegate, and each
// paint reads their current values.
RunGridDelegate::RunGridDelegate(const RunOrderState& state, const bool& windowActive, QObject* parent)
    : QStyledItemDelegate(parent), FState(state), FWindowActive(windowActive) {}

// Row 0 is always teal. A highlighted cell is aqua while the window is active and the active
// button colour otherwise, and all other cells are white.
QColor RunGridDelegate::CellFill(int row, int column, const QPalette& palette) const {
    if (row == 0) return RunGridColours::Teal();
    if (!RunGridCellHighlighted(FState, row, column)) return RunGridColours::White();
    return FWindowActive ? RunGridColours::Aqua() : palette.color(QPalette::Active, QPalette::Button);
}

// Row 0 takes yellow text and every other row black. The fill uses the application palette, not
// the item's.
void RunGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const QColor text = row == 0 ? RunGridColours::Yellow() : RunGridColours::Black();
    PaintRunGridCell(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                     CellFill(row, index.column(), QApplication::palette()), text);
}

// The width comes from the base delegate, and the height is fixed at the cell height.
QSize RunGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRunCellHeight);
}

// The title cannot be clicked, moved or highlighted. Its sections can shrink to the width of one
// grid line.
RunGridTitle::RunGridTitle(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setMinimumSectionSize(kRunGridLine);
}

// The height is one cell plus the grid line below it.
QSize RunGridTitle::sizeHint() const {
    return QSize(QHeaderView::sizeHint().width(), kRunCellHeight + kRunGridLine);
}

void RunGridTitle::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString()
                                 : QString();
    // The cell gives up its right column and bottom row of pixels, where the grid lines are drawn
    // below.
    const QRect cell = rect.adjusted(0, 0, -kRunGridLine, -kRunGridLine);
    PaintRunGridCell(*painter, cell, text, RunGridColours::Teal(), RunGridColours::Yellow());
    // The grid lines after the cell, as the entry rows have them.
    QStyleOption option;
    option.initFrom(this);
    // The colour is the style's table grid-line colour, so the title's lines match those the table
    // view draws between entry rows.
    const auto gridColour = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
    painter->save();
    painter->setPen(QColor::fromRgba(gridColour));
    // The lines lie on the full section's right and bottom edges, the strips the cell left free.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

}  // namespace lecterna
