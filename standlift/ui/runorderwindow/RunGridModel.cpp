// Cell texts of the run order grid, read from the run order and the preset table.
#include "runorderwindow/RunGridModel.h"

#include "widgets/ProgramGrid.h"

#include "runorder/RunOrder.h"
#include "runorder/RunOrderEntry.h"

#include <algorithm>

namespace lecterna {

// Keeps references to the state and the preset table, which must outlive the model because every
// read looks texts up in them.
RunGridModel::RunGridModel(const RunOrderState& state, const PresetTable& presets, QObject* parent)
    : QAbstractTableModel(parent), FState(state), FPresets(presets) {}

void RunGridModel::SetRunGridRowCount(int count) {
    // The title row always exists, whatever a settings file says.
    count = std::max(count, 1);
    if (count == FRowCount) return;
    beginResetModel();
    FRowCount = count;
    endResetModel();
}

QString RunGridModel::CellText(int row, int column) const {
    if (row == 0) return column == 0 ? QStringLiteral("Num") : QStringLiteral("Identifier");
    const auto& list = FState.RunOrderList;
    // The grid's row count is set apart from the list and may be larger; rows past the last entry
    // get empty text.
    if (row < 1 || row > static_cast<int>(list.size())) return QString();
    // Column 0 shows the 1-based row number and column 1 the entry's identifier. Row 3, for
    // example, reads list[2].
    if (column == 0) return QString::number(row);
    return QString::fromStdU16String(RunOrderEntryIdentifier(list[static_cast<std::size_t>(row - 1)], FPresets));
}

void RunGridModel::Redraw() {
    // Reports one range covering every cell as changed. Views then re-read all texts without a
    // reset, and the selection survives.
    if (FRowCount > 0) emit dataChanged(index(0, 0), index(FRowCount - 1, kColumnCount - 1));
}

// A flat table: any valid parent has no children.
int RunGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRowCount; }

int RunGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant RunGridModel::data(const QModelIndex& index, int role) const {
    // Only the display, accessible-text, font and alignment roles get answers; the accessible text
    // is the same as the display text.
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return CellText(index.row(), index.column());
    case Qt::FontRole:
        return ProgramGridFont();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
    default:
        return {};
    }
}

// The title row also serves as the column headings that stay in view while entries scroll.
QVariant RunGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Horizontal section n returns the same texts as row 0 ("Num", "Identifier").
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return CellText(0, section);
    if (role == Qt::FontRole) return ProgramGridFont();
    return {};
}

Qt::ItemFlags RunGridModel::flags(const QModelIndex& index) const {
    // Invalid indexes and the title row are enabled but not selectable, so a click-made selection
    // lands only on entry rows.
    if (!index.isValid() || index.row() == 0) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace lecterna
