// The database window's selected row, held here as the run order's position is held in
// RunOrderState: the window keeps it in step with its grid, and the database take reads it
// when the poll step runs, so the take needs no window.
#pragma once

#include "presets/Preset.h"

namespace lecterna {

// Grid rows 1..500 show presets 0..499; row 0 is the header and -1 means no cell.
inline constexpr int kFirstPresetRow = 1;
inline constexpr int kLastPresetRow = kPresetCount;
inline constexpr bool IsPresetRow(int row) { return row >= kFirstPresetRow && row <= kLastPresetRow; }

struct DatabaseState {
    // The selected grid row: 1..500 selects preset DatabaseRow − 1; 0 (header) or −1 (no
    // cell) selects none.
    int DatabaseRow = kFirstPresetRow;
};

}  // namespace lecterna
