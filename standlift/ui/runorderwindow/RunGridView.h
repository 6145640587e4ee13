// The run order grid's view: while block selection is allowed, dragging, Shift+arrows and
// Shift+click select a block without moving the current cell; otherwise the current cell
// follows the pointer. Mouse and key events are passed on to the window as signals.
#pragma once

#include <QTableView>

namespace lecterna {

class RunGridView final : public QTableView {
    Q_OBJECT

public:
    explicit RunGridView(QWidget* parent = nullptr);

    void SetBlockSelection(bool allowed) { FBlockSelection = allowed; }
    bool BlockSelection() const { return FBlockSelection; }

    // The row of the cell under a viewport point; -1 below the last row or outside the cells.
    int RowAtPoint(const QPoint& point) const;

signals:
    // A button went down on `row` (-1: no cell); the pressed cell is already current.
    void gridMouseDown(int row);
    // The pointer moved; sent before the grid follows it.
    void gridMouseMove();
    void gridMouseUp();
    void gridDeleteKey();
    void gridEnterKey();
    void gridKeyUp();
    void gridDoubleClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Selects the rows from the current cell's row to `row` in the current cell's column.
    void ExtendBlockTo(int row);
    int PageRows() const;

    bool FBlockSelection = true;
    bool FBlockDragging = false;
    int FBlockExtent = -1;
};

}  // namespace lecterna
