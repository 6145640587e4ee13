// The run order and the edits the run order window makes to it: drop, Dup, Del, Clear,
// reordering by dragging and the take request. Rows are grid rows: row r (from 1) shows
// entry r - 1; row 0 is the title row. The window keeps `Selection` in step with its grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lecterna {

// The selected block of rows and the column it starts in. The rows may come in either
// order (a block selected upwards), and may be stale after the list shrank.
struct RunOrderSelection {
    int Column = 0;
    int FirstRow = 1;
    int LastRow = 1;
};

struct RunOrderState {
    std::vector<std::string> RunOrderList;  // decimal preset indices, duplicates allowed
    int RunOrderPosition = 1;               // grid row of the current entry; -1 means none
    bool RunOrderChanged = false;           // a drop happened since the last successful save
    RunOrderSelection Selection;
};

int RunOrderEntryCount(const RunOrderState& state);
// The grid shows one title row and one row per entry.
int RunOrderGridRowCount(const RunOrderState& state);

// True when RunOrderPosition names an entry (1 <= position <= entry count).
bool RunOrderDesignatesEntry(const RunOrderState& state);

// A dropped preset. `gridRow` is the row under the drop point: 0 for the title row (which
// counts as row 1), -1 when the point is below the last row or outside the cells. Onto an
// entry row the preset is inserted there; otherwise it is appended and row 1, column 0
// becomes current and selected. Marks the run order changed.
void DropRunOrderEntry(RunOrderState& state, std::int32_t presetIndex, int gridRow);

// Dup: copies of the selected block's entries go right after the block. Returns false,
// changing nothing, when no entry is current or the block holds no entry.
bool DuplicateRunOrderBlock(RunOrderState& state);

// Del: whether there is anything to delete (asked before the confirmation), and the
// deletion of the selected block's entries after it.
bool CanDeleteRunOrderBlock(const RunOrderState& state);
bool DeleteRunOrderBlock(RunOrderState& state);

// Clear: only a non-empty run order asks and clears. Position and the changed flag stay.
bool CanClearRunOrder(const RunOrderState& state);
void ClearRunOrder(RunOrderState& state);

// The current cell of the grid moved to `row`. While an entry is being dragged (a button
// went down on an entry row and the pointer has moved), the current entry is carried to
// that row first. Reordering does not mark the run order changed.
void SelectRunOrderCell(RunOrderState& state, int row, bool rowDragging);

// Take, Enter and double click may request a take only while an entry is current.
bool RunOrderTakeAllowed(const RunOrderState& state);

// At execution time: the preset of the current entry, or nothing when no entry is current
// any more or the entry names no preset (then the take does nothing at all).
std::optional<int> RunOrderTakePresetIndex(const RunOrderState& state);

}  // namespace lecterna
