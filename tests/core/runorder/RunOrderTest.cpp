// The run order window's list rules without a grid: drops, Dup, Del, Clear, reordering by
// dragging and the take request, as tables of before and after.
#include "runorder/RunOrder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace lecterna {
namespace {

using List = std::vector<std::string>;

// Builds a state with the given entries, current row and selection. The default selection is
// column 0, rows 1 to 1, so a test that does not care about the block starts with the first entry
// row selected.
RunOrderState State(List list, int position, RunOrderSelection selection = {0, 1, 1}) {
    RunOrderState state;
    state.RunOrderList = std::move(list);
    state.RunOrderPosition = position;
    state.Selection = selection;
    return state;
}

// Compares the three selection fields one by one, so a whole selection can be checked in one
// expectation and the test prints the fields itself when it differs.
bool SameSelection(const RunOrderSelection& a, const RunOrderSelection& b) {
    return a.Column == b.Column && a.FirstRow == b.FirstRow && a.LastRow == b.LastRow;
}

// ---- drop ----------------------------------------------------------------------------

struct DropCase {
    const char* name;
    List before;
    int position;
    // Grid row the record is dropped on: 0 is the title row, 1 the first entry, and -1 or a row
    // past the entries means below the last entry.
    int gridRow;
    List after;
    // Expected current row afterwards: an insert leaves it unchanged, an append sets it to 1.
    int positionAfter;
    RunOrderSelection selectionAfter;
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class RunOrderDrop : public testing::TestWithParam<DropCase> {};

TEST_P(RunOrderDrop, PlacesTheEntryByRow) {
    const DropCase& c = GetParam();
    // The selection starts on column 1, row 2, so each case shows whether the drop kept it (kKept)
    // or moved it to row 1 (kRowOne).
    const RunOrderSelection selectedBefore{1, 2, 2};
    RunOrderState state = State(c.before, c.position, selectedBefore);
    DropRunOrderEntry(state, 77, c.gridRow);
    EXPECT_EQ(state.RunOrderList, c.after);
    EXPECT_EQ(state.RunOrderPosition, c.positionAfter);
    EXPECT_TRUE(SameSelection(state.Selection, c.selectionAfter))
        << state.Selection.Column << " " << state.Selection.FirstRow << ".." << state.Selection.LastRow;
    EXPECT_TRUE(state.RunOrderChanged);
    // In every case the grid has one row more than there are entries, the extra one being the
    // title row.
    EXPECT_EQ(RunOrderGridRowCount(state), static_cast<int>(c.after.size()) + 1);
}

// kKept equals the selection each drop test starts with, so a case expecting it asserts that the
// drop left the selection alone.
const RunOrderSelection kKept{1, 2, 2};
const RunOrderSelection kRowOne{0, 1, 1};

// Dropping on an entry row inserts the record before that row, and the title row acts like row 1.
// Neither moves the current row, even when the entries shift under it: row 4 holds "d" before the
// first case and "c" after. Dropping below the list, past it or on an empty list appends, then
// makes row 1 current and selected.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunOrderDrop,
    testing::Values(
        DropCase{"OntoRow3WithRow4Current", {"a", "b", "c", "d", "e"}, 4, 3, {"a", "b", "77", "c", "d", "e"}, 4, kKept},
        DropCase{"OntoTitleRowInsertsFirst", {"a", "b"}, 2, 0, {"77", "a", "b"}, 2, kKept},
        DropCase{"OntoRow1", {"a", "b"}, 2, 1, {"77", "a", "b"}, 2, kKept},
        DropCase{"OntoLastRow", {"a", "b"}, 1, 2, {"a", "77", "b"}, 1, kKept},
        DropCase{"BelowLastRowAppends", {"a", "b"}, 2, -1, {"a", "b", "77"}, 1, kRowOne},
        DropCase{"RowPastTheEntriesAppends", {"a", "b"}, 2, 3, {"a", "b", "77"}, 1, kRowOne},
        DropCase{"EmptyRunOrderTitleRow", {}, -1, 0, {"77"}, 1, kRowOne},
        DropCase{"EmptyRunOrderNoRow", {}, -1, -1, {"77"}, 1, kRowOne}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// The entry is the record number written in decimal, sign included, with no range check when it is
// dropped.
TEST(RunOrderDropEntry, IsTheDecimalIndexOfTheRecord) {
    RunOrderState state = State({}, -1);
    DropRunOrderEntry(state, 0, -1);
    DropRunOrderEntry(state, 499, -1);
    DropRunOrderEntry(state, -12, -1);  // a foreign source; shown and taken by the entry rule
    EXPECT_EQ(state.RunOrderList, (List{"0", "499", "-12"}));
}

// ---- Dup and Del --------------------------------------------------------------------

struct BlockCase {
    const char* name;
    int position;
    // Block to copy or remove; FirstRow may be larger than LastRow.
    RunOrderSelection selection;
    std::optional<List> afterDup;  // nothing: Dup does nothing
    std::optional<List> afterDel;  // nothing: Del does nothing
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class RunOrderBlock : public testing::TestWithParam<BlockCase> {};

const List kAbcd = {"a", "b", "c", "d"};

TEST_P(RunOrderBlock, Dup) {
    const BlockCase& c = GetParam();
    RunOrderState state = State(kAbcd, c.position, c.selection);
    // Dup inserts a copy of the selected rows right after the block: rows 2 to 3 of a,b,c,d give
    // a,b,c,b,c,d. The current row, the selection and the changed flag all stay as they were.
    const bool acted = DuplicateRunOrderBlock(state);
    EXPECT_EQ(acted, c.afterDup.has_value());
    EXPECT_EQ(state.RunOrderList, c.afterDup.value_or(kAbcd));
    EXPECT_EQ(state.RunOrderPosition, c.position);
    EXPECT_TRUE(SameSelection(state.Selection, c.selection));
    EXPECT_FALSE(state.RunOrderChanged);
}

TEST_P(RunOrderBlock, Del) {
    const BlockCase& c = GetParam();
    RunOrderState state = State(kAbcd, c.position, c.selection);
    // CanDeleteRunOrderBlock must agree with whether DeleteRunOrderBlock acts, including every
    // case where it does nothing.
    EXPECT_EQ(CanDeleteRunOrderBlock(state), c.afterDel.has_value()) << "asked only when it will act";
    const bool acted = DeleteRunOrderBlock(state);
    EXPECT_EQ(acted, c.afterDel.has_value());
    EXPECT_EQ(state.RunOrderList, c.afterDel.value_or(kAbcd));
    // The current row number is not adjusted for the removed rows; in WholeList it stays 1 over an
    // empty list.
    EXPECT_EQ(state.RunOrderPosition, c.position);
    EXPECT_FALSE(state.RunOrderChanged);
}

// The block runs from its smaller to its larger row whichever way it was selected, its column does
// not matter, and a block reaching past the last entry is cut there (rows 3 to 9 act as 3 to 4).
// Nothing happens without a current entry row (-1, 0 or 5 with 4 entries) or when the block lies
// wholly past the entries.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RunOrderBlock,
    testing::Values(
        BlockCase{"Rows2To3", 2, {0, 2, 3}, List{"a", "b", "c", "b", "c", "d"}, List{"a", "d"}},
        BlockCase{"Rows2To3SelectedUpwards", 3, {0, 3, 2}, List{"a", "b", "c", "b", "c", "d"}, List{"a", "d"}},
        BlockCase{"Rows3To4AppendsAtTheEnd", 3, {0, 3, 4}, List{"a", "b", "c", "d", "c", "d"}, List{"a", "b"}},
        BlockCase{"Row1Alone", 1, {1, 1, 1}, List{"a", "a", "b", "c", "d"}, List{"b", "c", "d"}},
        BlockCase{"WholeList", 1, {0, 1, 4}, List{"a", "b", "c", "d", "a", "b", "c", "d"}, List{}},
        BlockCase{"NoCurrentEntry", -1, {0, 2, 3}, std::nullopt, std::nullopt},
        BlockCase{"CurrentRowPastTheEntries", 5, {0, 2, 3}, std::nullopt, std::nullopt},
        BlockCase{"TitleRowCurrent", 0, {0, 1, 1}, std::nullopt, std::nullopt},
        BlockCase{"StaleBlockPastTheEntries", 2, {0, 5, 6}, std::nullopt, std::nullopt},
        BlockCase{"BlockPartlyPastTheEntries", 3, {0, 3, 9}, List{"a", "b", "c", "d", "c", "d"}, List{"a", "b"}}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(RunOrderBlockEdits, DelOfEverythingLeavesAnEmptyList) {
    // The block is given bottom-up, row 4 to row 1. Once everything is gone only the title row
    // remains, and Dup, Del and the take request all refuse because row 1 no longer holds an
    // entry.
    RunOrderState state = State(kAbcd, 1, {0, 4, 1});
    ASSERT_TRUE(DeleteRunOrderBlock(state));
    EXPECT_TRUE(state.RunOrderList.empty());
    EXPECT_EQ(RunOrderGridRowCount(state), 1);
    EXPECT_FALSE(DuplicateRunOrderBlock(state));
    EXPECT_FALSE(CanDeleteRunOrderBlock(state));
    EXPECT_FALSE(RunOrderTakeAllowed(state));
}

TEST(RunOrderClear, OnlyANonEmptyListIsClearedAndNothingElseChanges) {
    RunOrderState empty = State({}, -1);
    EXPECT_FALSE(CanClearRunOrder(empty));

    RunOrderState state = State(kAbcd, 3, {0, 2, 3});
    // The changed flag is set beforehand, so the test shows Clear does not reset it; the current
    // row 3 is kept too, though no entry is left for it.
    state.RunOrderChanged = true;
    ASSERT_TRUE(CanClearRunOrder(state));
    ClearRunOrder(state);
    EXPECT_TRUE(state.RunOrderList.empty());
    EXPECT_EQ(state.RunOrderPosition, 3);
    EXPECT_TRUE(state.RunOrderChanged);
    EXPECT_EQ(RunOrderGridRowCount(state), 1);
}

// ---- reordering by dragging ---------------------------------------------------------

TEST(RunOrderReorder, DraggingRow2DownToRow4) {
    // Dragging from the current row carries its entry along: b moves to row 3, then row 4, and the
    // current row follows it each time. Reordering leaves the changed flag unset.
    RunOrderState state = State(kAbcd, 2);
    SelectRunOrderCell(state, 3, true);
    EXPECT_EQ(state.RunOrderList, (List{"a", "c", "b", "d"}));
    SelectRunOrderCell(state, 4, true);
    EXPECT_EQ(state.RunOrderList, (List{"a", "c", "d", "b"}));
    EXPECT_EQ(state.RunOrderPosition, 4);
    EXPECT_FALSE(state.RunOrderChanged);
}

TEST(RunOrderReorder, DraggingUpAcrossSeveralRowsAtOnce) {
    RunOrderState state = State(kAbcd, 4);
    // A jump of several rows takes the entry out and reinserts it at the target, pushing the rows
    // between down by one rather than swapping two entries.
    SelectRunOrderCell(state, 1, true);
    EXPECT_EQ(state.RunOrderList, (List{"d", "a", "b", "c"}));
    EXPECT_EQ(state.RunOrderPosition, 1);
}

struct SelectCase {
    const char* name;
    int position;
    int row;
    bool dragging;
    List after;
    int positionAfter;
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class RunOrderSelect : public testing::TestWithParam<SelectCase> {};

TEST_P(RunOrderSelect, MovesOnlyWhileDraggingOntoAnEntryRow) {
    const SelectCase& c = GetParam();
    RunOrderState state = State(kAbcd, c.position);
    // The selected row always becomes the current row. The list changes only when dragging from
    // one entry row to a different entry row, so the title row, a row past the entries, and a
    // current row of -1 or 9 move nothing.
    SelectRunOrderCell(state, c.row, c.dragging);
    EXPECT_EQ(state.RunOrderList, c.after);
    EXPECT_EQ(state.RunOrderPosition, c.positionAfter);
}

INSTANTIATE_TEST_SUITE_P(Cells, RunOrderSelect,
                         testing::Values(SelectCase{"NotDragging", 2, 4, false, kAbcd, 4},
                                         SelectCase{"SameRow", 2, 2, true, kAbcd, 2},
                                         SelectCase{"TitleRow", 2, 0, true, kAbcd, 0},
                                         SelectCase{"PastTheEntries", 2, 5, true, kAbcd, 5},
                                         SelectCase{"NoCurrentEntry", -1, 3, true, kAbcd, 3},
                                         SelectCase{"StaleCurrentRow", 9, 3, true, kAbcd, 3}),
                         [](const testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

// ---- take ---------------------------------------------------------------------------

TEST(RunOrderTake, RequestNeedsACurrentEntry) {
    // A take may be requested only when the current row is an entry row, 1 to the entry count:
    // with 4 entries rows 1 and 4 pass, while -1, 0 and 5 fail, as does any row of an empty list.
    EXPECT_FALSE(RunOrderTakeAllowed(State({}, 1)));
    EXPECT_FALSE(RunOrderTakeAllowed(State(kAbcd, -1)));
    EXPECT_FALSE(RunOrderTakeAllowed(State(kAbcd, 0)));
    EXPECT_FALSE(RunOrderTakeAllowed(State(kAbcd, 5)));
    EXPECT_TRUE(RunOrderTakeAllowed(State(kAbcd, 1)));
    EXPECT_TRUE(RunOrderTakeAllowed(State(kAbcd, 4)));
}

TEST(RunOrderTake, TakesThePresetOfTheCurrentRowAndNeverAdvances) {
    // Rows 4 to 6 pass the request check, which looks only at the row, yet their entries "abc",
    // "500" and "-1" give no preset index, so the take must check again. Reading the index never
    // moves the current row.
    RunOrderState state = State({"12", "0", "12", "abc", "500", "-1"}, 1);
    EXPECT_EQ(RunOrderTakePresetIndex(state), 12);
    EXPECT_EQ(RunOrderTakePresetIndex(state), 12) << "taking twice takes the same preset";
    EXPECT_EQ(state.RunOrderPosition, 1);
    state.RunOrderPosition = 2;
    EXPECT_EQ(RunOrderTakePresetIndex(state), 0);
    for (int row : {4, 5, 6}) {
        state.RunOrderPosition = row;
        EXPECT_TRUE(RunOrderTakeAllowed(state));
        EXPECT_EQ(RunOrderTakePresetIndex(state), std::nullopt) << "row " << row << " names no preset";
    }
}

TEST(RunOrderTake, ExecutionAfterTheListShrankDoesNothing) {
    RunOrderState state = State(kAbcd, 4, {0, 3, 4});
    ASSERT_TRUE(RunOrderTakeAllowed(state));
    // Deleting rows 3 to 4 after the request leaves row 4 current but past the two remaining
    // entries, so the later execution finds no preset.
    ASSERT_TRUE(DeleteRunOrderBlock(state));
    EXPECT_EQ(RunOrderTakePresetIndex(state), std::nullopt);
}

}  // namespace
}  // namespace lecterna
