// Drawing of the database grid's cells: Arial 10, the header row teal with yellow text,
// the selected preset row aqua while the window is active and button face when it is
// not, other rows white; black text 4 pixels in from the left, at the top of the cell.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace lecterna {

// Cells are 20 pixels high; a one-pixel grid line follows every cell, as in the grid's
// stored column widths, which count the cell alone.
inline constexpr int kDatabaseCellHeight = 20;
inline constexpr int kDatabaseGridLine = 1;

namespace DatabaseGridColours {
inline QColor Teal() { return QColor(0x00, 0x80, 0x80); }
inline QColor Yellow() { return QColor(0xFF, 0xFF, 0x00); }
inline QColor Aqua() { return QColor(0x00, 0xFF, 0xFF); }
inline QColor White() { return QColor(0xFF, 0xFF, 0xFF); }
inline QColor Black() { return QColor(0x00, 0x00, 0x00); }
}  // namespace DatabaseGridColours

// The font of every cell.
QFont DatabaseGridFont();

// Fills `cell` and writes `text` 4 pixels in from its left edge, at its top, clipped.
void PaintDatabaseCell(QPainter& painter, const QRect& cell, const QString& text, const QColor& fill,
                       const QColor& textColour);

// Draws the preset rows. `databaseRow` and `windowActive` are the window's selected row
// and active state, read at every paint.
class DatabaseGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    DatabaseGridDelegate(const int& databaseRow, const bool& windowActive, QObject* parent = nullptr);

    // The fill of a preset row.
    QColor RowFill(int row, const QPalette& palette) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const int& FDatabaseRow;
    const bool& FWindowActive;
};

// The header row: stays at the top while the presets scroll, and its column edges are
// where the operator resizes the columns.
class DatabaseGridHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit DatabaseGridHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

}  // namespace lecterna
