// What the database and run order grids share: cells drawn by the program (Arial 10, the
// title row teal with yellow text, the selection aqua while the window is active and button
// face while it is not, other cells white; text 4 pixels in, at the top), the fixed title
// row, stored column widths without the grid line, and the speed buttons above the grid.
#pragma once

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QRect>

class QEvent;
class QHelpEvent;
class QPainter;
class QTableView;
class QToolButton;

namespace lecterna {

// Cells are 20 pixels high; a one-pixel grid line follows every cell, and stored column
// widths count the cell alone.
inline constexpr int kProgramCellHeight = 20;
inline constexpr int kProgramGridLine = 1;

namespace ProgramGridColours {
inline QColor Teal() { return QColor(0x00, 0x80, 0x80); }
inline QColor Yellow() { return QColor(0xFF, 0xFF, 0x00); }
inline QColor Aqua() { return QColor(0x00, 0xFF, 0xFF); }
inline QColor White() { return QColor(0xFF, 0xFF, 0xFF); }
inline QColor Black() { return QColor(0x00, 0x00, 0x00); }
}  // namespace ProgramGridColours

// The font of every cell.
QFont ProgramGridFont();

// Fills `cell` and writes `text` 4 pixels in from its left edge, at its top, clipped.
void PaintProgramGridCell(QPainter& painter, const QRect& cell, const QString& text, const QColor& fill,
                          const QColor& textColour);

// For a tooltip event over `cell` of the grid: the cell's whole text when the painted
// text is clipped, nothing otherwise. Always handles the event.
bool ShowClippedCellTip(QHelpEvent& event, QWidget& grid, const QRect& cell, const QString& text);

// The fill of a cell below the title row: white, or for a selected cell aqua while the
// window is active and `buttonFace` while it is not.
QColor ProgramGridFill(bool selected, bool windowActive, const QColor& buttonFace);

// Rows of one fixed height, no row headings, no editing, no horizontal scroll bar, no
// word wrap, and Tab left to the window.
void SetUpProgramGridView(QTableView& grid);

// Column widths as stored: the cell without its grid line.
int ProgramGridColWidth(const QTableView& grid, int column);
void SetProgramGridColWidth(QTableView& grid, int column, int width);
// Back to column 0; `lastColumn` takes the width the columns before it and their grid
// lines leave of the grid's client width.
void FitProgramGridLastColumn(QTableView& grid, int lastColumn);

// A speed button on the bar above the grid; it never takes the keyboard from the grid.
QToolButton* MakeProgramSpeedButton(QWidget* bar, const char* name, const char* caption, const QRect& place);

// The title row, kept in view at the top of the grid while the rows below scroll; its
// column edges are where the operator resizes the columns.
class ProgramGridTitle : public QHeaderView {
    Q_OBJECT

public:
    // How the grid lines after a title cell are drawn: the palette's mid colour under the
    // whole section, or the style's table grid line colour along its right and bottom.
    enum class GridLines { PaletteMid, TableGridLine };

    ProgramGridTitle(GridLines lines, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    GridLines FLines;
};

}  // namespace lecterna
