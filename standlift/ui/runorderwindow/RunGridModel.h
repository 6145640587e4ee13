// The run order grid's cells as a table model: row 0 is the title row, row r (from 1) shows
// entry r - 1 with its row number and its preset's ID. Texts are looked up at every read,
// so a renamed preset shows at the next redraw. The row count is set by the window.
#pragma once

#include <QAbstractTableModel>

#include "presets/Preset.h"

namespace lecterna {

struct RunOrderState;

class RunGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 2;

    RunGridModel(const RunOrderState& state, const PresetTable& presets, QObject* parent = nullptr);

    // The grid's row count, title row included; at least 1.
    int RunGridRowCount() const { return FRowCount; }
    void SetRunGridRowCount(int count);

    // "Num" / "Identifier" on row 0; row number and ID on entry rows; empty elsewhere.
    QString CellText(int row, int column) const;

    // Every cell may show something else now (presets or entries changed in place).
    void Redraw();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const RunOrderState& FState;
    const PresetTable& FPresets;
    int FRowCount = 1;
};

}  // namespace lecterna
