// Cell texts of the database grid, straight from the preset table.
#include "databasewindow/DatabaseGridModel.h"

namespace lecterna {

DatabaseGridModel::DatabaseGridModel(const PresetTable& presets, QObject* parent)
    : QAbstractTableModel(parent), FPresets(presets) {}

// Column 2 is "S1" and column 9 is "S8"; a column outside 0 to kColumnCount - 1 has an empty
// heading.
QString DatabaseGridModel::Heading(int column) {
    if (column == 0) return QStringLiteral("Num");
    if (column == 1) return QStringLiteral("Identifier");
    if (column >= 2 && column < kColumnCount) return QStringLiteral("S") + QString::number(column - 1);
    return QString();
}

// A flat table: no cell has child rows.
int DatabaseGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRowCount; }

int DatabaseGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant DatabaseGridModel::data(const QModelIndex& index, int role) const {
    // Only display text and its accessible copy are provided; other roles are empty.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (row == 0) return Heading(column);
    // Grid row r holds preset r - 1, so rows outside 1 to kPresetCount have no data.
    if (row < 1 || row > kPresetCount) return QVariant();
    const TPreset& preset = FPresets[static_cast<std::size_t>(row - 1)];
    // The number shown is the grid row, 1-based, e.g. 1 for FPresets[0].
    if (column == 0) return QString::number(row);
    if (column == 1) return QString::fromStdU16String(preset.ID);
    if (column >= 2 && column < kColumnCount)
        return QString::number(preset.Heights[static_cast<std::size_t>(column - 2)]);
    return QVariant();
}

QVariant DatabaseGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Heading(section);
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return QString::number(section);
    return QVariant();
}

Qt::ItemFlags DatabaseGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Cells can be selected but not edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DatabaseGridModel::PresetsChanged() {
    // The heading row 0 never changes, so only rows 1 to kRowCount - 1 are reported, for display
    // text only.
    emit dataChanged(index(1, 0), index(kRowCount - 1, kColumnCount - 1), {Qt::DisplayRole});
}

}  // namespace lecterna
