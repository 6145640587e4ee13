// Cell painting, title row, column widths and speed buttons shared by the program's grids.
#include "widgets/ProgramGrid.h"

#include "widgets/ClippedTextTip.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace lecterna {

namespace {
// One indent for painting and for the tip's width, so a tip shows exactly when the painted text is
// cut off.
constexpr int kTextIndent = 4;
}  // namespace

QFont ProgramGridFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    return font;
}

void PaintProgramGridCell(QPainter& painter, const QRect& cell, const QString& text, const QColor& fill,
                          const QColor& textColour) {
    painter.save();
    // Clipping stops a long text from painting into the next cell.
    painter.setClipRect(cell);
    painter.fillRect(cell, fill);
    painter.setFont(ProgramGridFont());
    painter.setPen(textColour);
    // Only the left edge moves in; text longer than the cell runs to the cell's right border and
    // is clipped there.
    painter.drawText(cell.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

bool ShowClippedCellTip(QHelpEvent& event, QWidget& grid, const QRect& cell, const QString& text) {
    // The text's room is the cell less the indent: in a 100-pixel cell a text wider than 96 pixels
    // gets its tip.
    return ShowTipWhenClipped(event, grid, cell, text, cell.width() - kTextIndent, ProgramGridFont());
}

QColor ProgramGridFill(bool selected, bool windowActive, const QColor& buttonFace) {
    // An unselected cell is white whether or not the window is active.
    if (!selected) return ProgramGridColours::White();
    return windowActive ? ProgramGridColours::Aqua() : buttonFace;
}

void SetUpProgramGridView(QTableView& grid) {
    QHeaderView* rows = grid.verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(kProgramGridLine);
    // Each row is 21 pixels: the 20-pixel cell plus its one-pixel grid line.
    rows->setDefaultSectionSize(kProgramCellHeight + kProgramGridLine);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setWordWrap(false);
    grid.setTabKeyNavigation(false);
    grid.setCornerButtonEnabled(false);
}

// Qt's column width includes the grid line, so a column 81 pixels wide is stored as 80.
int ProgramGridColWidth(const QTableView& grid, int column) { return grid.columnWidth(column) - kProgramGridLine; }

void SetProgramGridColWidth(QTableView& grid, int column, int width) {
    // A negative width becomes 0, so the column keeps at least its one-pixel grid line.
    grid.setColumnWidth(column, std::max(width, 0) + kProgramGridLine);
}

void FitProgramGridLastColumn(QTableView& grid, int lastColumn) {
    // The horizontal scroll bar is always off, so the offset is put back to column 0 here before
    // the widths are worked out.
    grid.horizontalScrollBar()->setValue(0);
    int others = 0;
    // With a 500-pixel viewport and stored widths 100 and 150 before lastColumn 2, the last column
    // is stored as 500 - 250 - 2 = 248.
    for (int c = 0; c < lastColumn; ++c) others += ProgramGridColWidth(grid, c);
    // One grid line after each of the columns before it comes off too.
    SetProgramGridColWidth(grid, lastColumn, grid.viewport()->width() - others - lastColumn);
}

QToolButton* MakeProgramSpeedButton(QWidget* bar, const char* name, const char* caption, const QRect& place) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromLatin1(caption));
    button->setGeometry(place);
    // The grid keeps the keyboard, so its keys always act on the grid.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

ProgramGridTitle::ProgramGridTitle(GridLines lines, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), FLines(lines) {
    // Sections neither react to clicks nor move; resizing a column at its edge stays possible.
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    // The operator can narrow a column down to its one-pixel grid line.
    setMinimumSectionSize(kProgramGridLine);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QSize ProgramGridTitle::sizeHint() const {
    // The height matches one row, 21 pixels, whatever the base class would ask for; only its width
    // is kept.
    return QSize(QHeaderView::sizeHint().width(), kProgramCellHeight + kProgramGridLine);
}

void ProgramGridTitle::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // A section with an invalid rectangle is not painted at all.
    if (!rect.isValid()) return;
    // The cell leaves room for the grid line on its right and bottom, as in the rows below.
    const QRect cell = rect.adjusted(0, 0, -kProgramGridLine, -kProgramGridLine);
    // Without a model the title cell is painted empty.
    const QString text =
        model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    // The whole section is filled first; the cell painted over it leaves the mid colour only in
    // the one-pixel strip on the right and at the bottom.
    if (FLines == GridLines::PaletteMid) {
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Mid));
        painter->restore();
    }
    PaintProgramGridCell(*painter, cell, text, ProgramGridColours::Teal(), ProgramGridColours::Yellow());
    if (FLines == GridLines::TableGridLine) {
        QStyleOption option;
        option.initFrom(this);
        // The style hint comes back as an int holding the colour, so it is cast to QRgb and read
        // with its alpha.
        const auto gridColour = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
        painter->save();
        painter->setPen(QColor::fromRgba(gridColour));
        // The lines run along the section's right column and bottom row of pixels, the strip the
        // cell left free.
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }
}

}  // namespace lecterna
