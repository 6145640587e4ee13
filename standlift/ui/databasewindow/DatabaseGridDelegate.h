// Drawing of the database grid's preset rows: the selected preset row is highlighted
// (aqua while the window is active, button face when it is not), other rows are white.
#pragma once

#include <QStyledItemDelegate>

#include "widgets/ProgramGrid.h"

namespace lecterna {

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
    // A name cut off by its cell shows whole as the cell's tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const int& FDatabaseRow;
    const bool& FWindowActive;
};

}  // namespace lecterna
