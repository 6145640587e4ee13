// Run order edits as plain list operations, so that every row rule runs under test
// without a grid.
#include "runorder/RunOrder.h"

#include "runorder/RunOrderEntry.h"

#include <algorithm>
#include <iterator>

namespace lecterna {

int RunOrderEntryCount(const RunOrderState& state) { return static_cast<int>(state.RunOrderList.size()); }

namespace {

struct Block {
    int first;  // entry indices, first <= last
    int last;
};

// The selected rows that hold entries, as entry indices; nothing when none does.
std::optional<Block> SelectedEntries(const RunOrderState& state) {
    // Puts the rows in order and clips them to entry rows 1..count. FirstRow 5, LastRow 2 and 3
    // entries give rows 2..3, entries 1..2. A selection of only the title row, or an empty list,
    // gives nothing.
    const int top = std::max(std::min(state.Selection.FirstRow, state.Selection.LastRow), 1);
    const int bottom = std::min(std::max(state.Selection.FirstRow, state.Selection.LastRow), RunOrderEntryCount(state));
    if (top > bottom) return std::nullopt;
    return Block{top - 1, bottom - 1};
}

}  // namespace

int RunOrderGridRowCount(const RunOrderState& state) { return RunOrderEntryCount(state) + 1; }

bool RunOrderDesignatesEntry(const RunOrderState& state) {
    return state.RunOrderPosition >= 1 && state.RunOrderPosition <= RunOrderEntryCount(state);
}

void DropRunOrderEntry(RunOrderState& state, std::int32_t presetIndex, int gridRow) {
    std::string entry = std::to_string(presetIndex);
    // Only an insert onto an existing entry row leaves position and selection as they are. Rows -1
    // and past the end append.
    const int row = gridRow == 0 ? 1 : gridRow;
    if (row >= 1 && row <= RunOrderEntryCount(state)) {
        state.RunOrderList.insert(state.RunOrderList.begin() + (row - 1), std::move(entry));
    } else {
        state.RunOrderList.push_back(std::move(entry));
        state.RunOrderPosition = 1;
        state.Selection = RunOrderSelection{0, 1, 1};
    }
    state.RunOrderChanged = true;
}

bool DuplicateRunOrderBlock(RunOrderState& state) {
    if (!RunOrderDesignatesEntry(state)) return false;
    const std::optional<Block> block = SelectedEntries(state);
    if (!block) return false;
    auto& list = state.RunOrderList;
    // The copies are taken first because inserting a vector's own range into itself invalidates
    // the source iterators. With a b c and block {0, 1} the result is a b a b c.
    const std::vector<std::string> copies(list.begin() + block->first, list.begin() + block->last + 1);
    list.insert(list.begin() + block->last + 1, copies.begin(), copies.end());
    return true;
}

bool CanDeleteRunOrderBlock(const RunOrderState& state) {
    return RunOrderDesignatesEntry(state) && SelectedEntries(state).has_value();
}

bool DeleteRunOrderBlock(RunOrderState& state) {
    if (!CanDeleteRunOrderBlock(state)) return false;
    // CanDeleteRunOrderBlock has just confirmed a block, so the optional holds a value. Position
    // and selection are left, possibly stale, for the window.
    const Block block = *SelectedEntries(state);
    auto& list = state.RunOrderList;
    list.erase(list.begin() + block.first, list.begin() + block.last + 1);
    return true;
}

bool CanClearRunOrder(const RunOrderState& state) { return !state.RunOrderList.empty(); }

void ClearRunOrder(RunOrderState& state) { state.RunOrderList.clear(); }

void SelectRunOrderCell(RunOrderState& state, int row, bool rowDragging) {
    if (rowDragging && row > 0 && row <= RunOrderEntryCount(state) && RunOrderDesignatesEntry(state)) {
        auto& list = state.RunOrderList;
        const auto from = list.begin() + (state.RunOrderPosition - 1);
        const auto to = list.begin() + (row - 1);
        // Remove and reinsert: the entries in between shift by one.
        if (from < to) {
            // Moves the current entry down to row: with a b c d, position 1 and row 3, the list
            // becomes b c a d.
            std::rotate(from, std::next(from), std::next(to));
        } else if (to < from) {
            // Moves it up: with position 4 and row 2, a b c d becomes a d b c.
            std::rotate(to, from, std::next(from));
        }
    }
    // Set in every case, so after a drag the position follows the carried entry. Rows 0 or -1 also
    // land here and leave no entry current.
    state.RunOrderPosition = row;
}

bool RunOrderTakeAllowed(const RunOrderState& state) { return RunOrderDesignatesEntry(state); }

std::optional<int> RunOrderTakePresetIndex(const RunOrderState& state) {
    if (!RunOrderDesignatesEntry(state)) return std::nullopt;
    // The position names an entry, but a non-numeric entry or one out of range still yields
    // nothing.
    return RunOrderPresetIndex(state.RunOrderList[state.RunOrderPosition - 1]);
}

}  // namespace lecterna
