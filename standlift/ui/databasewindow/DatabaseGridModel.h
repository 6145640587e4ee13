// The database grid's cells as a table model over the preset table: row 0 is the header
// row ("Num", "Identifier", "S1".."S8"), rows 1..500 show presets 0..499, so that model
// rows are the grid rows the window talks about. Read-only; the window edits the table.
#pragma once

#include <QAbstractTableModel>

#include "presets/Preset.h"

namespace lecterna {

class DatabaseGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 10;
    static constexpr int kRowCount = kPresetCount + 1;  // header row included

    explicit DatabaseGridModel(const PresetTable& presets, QObject* parent = nullptr);

    // The header row's text of a column.
    static QString Heading(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The table was changed behind the model's back: every preset cell may differ.
    void PresetsChanged();

private:
    const PresetTable& FPresets;
};

}  // namespace lecterna
