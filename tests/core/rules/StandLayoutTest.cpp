// Unit tests of the main window's pixel rules: start-up layout, heights to pixels, the
// arrangement for the number of stands shown and the glass drag.
#include <gtest/gtest.h>

#include <algorithm>

#include "rules/StandLayout.h"

namespace lecterna {
namespace {

// ---- start-up layout ------------------------------------------------------------------

TEST(StandLayoutStartUp, ColumnCentredOnBaseAndMarkersOnBaseEdge) {
    // A freshly built layout holds the start-up figures of every stand.
    const StandLayout layout;
    for (int n = 0; n < kStandCount; ++n) {
        SCOPED_TRACE(n);
        // Each stand sits 48 pixels to the right of the one before it.
        const int x = 48 * n;
        const StandFigure& f = layout.Figure(n);
        // The 6-pixel column is centred on the 32-pixel base: (32 - 6) / 2 = 13, so its left edge
        // is 8 + 13 = 21. Its bottom, 176 + 56 = 232, is the base top.
        EXPECT_EQ(f.Column, (PixelRect{21 + x, 176, 6, 56}));
        EXPECT_EQ(f.Glass, (PixelRect{8 + x, 104, 32, 32}));
        // The position marker ends at 144 + 32 = 176, exactly on the column's top.
        EXPECT_EQ(f.Position, (PixelRect{8 + x, 144, 32, 32}));
        EXPECT_EQ(f.Base, (PixelRect{8 + x, 232, 32, 25}));
        EXPECT_EQ(f.Data, (PixelRect{8 + x, 268, 32, 21}));
        EXPECT_EQ(f.Level, (PixelRect{8 + x, 300, 32, 21}));
        EXPECT_EQ(f.NudgeUpBtn, (PixelRect{14 + x, 328, 20, 16}));
        EXPECT_EQ(f.NudgeDownBtn, (PixelRect{14 + x, 348, 20, 16}));
    }
    EXPECT_EQ(layout.ClientWidth(), kDesignClientWidth);
}

TEST(StandLayoutStartUp, OddWidthsTruncateTowardZero) {
    // A 33-pixel base leaves 27 pixels beside a 6-pixel column: 13 to the left.
    StandFigure f = DesignStandFigure(0);
    f.Base.Width = 33;
    LayOutStandFigure(f);
    EXPECT_EQ(f.Column.Left, 8 + 13);
    // The glass is centred on the column by the same (32 - 6) / 2 = 13, so it comes back to the
    // base's left edge, 8.
    EXPECT_EQ(f.Glass.Left, f.Column.Left - 13);
    EXPECT_EQ(f.Position.Left, f.Glass.Left);
}

// ---- heights to pixels ----------------------------------------------------------------

struct ColumnCase {
    // actual is a stand height in units; the other three fields are the expected pixel results.
    int actual;
    int columnHeight;
    int columnTop;
    int positionTop;
};

class ColumnForHeight : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnForHeight, TwoPixelsPerUnitUpFromTheBase) {
    const ColumnCase& c = GetParam();
    StandFigure f = DesignStandFigure(2);
    LayOutStandFigure(f);
    // The column is 2 pixels per unit tall and grows up from the base top at 232, and the marker
    // sits 32 pixels above it. For example, 40 gives height 80, top 232 - 80 = 152 and marker top
    // 152 - 32 = 120.
    SetColumnHeight(f, c.actual);
    EXPECT_EQ(f.Column.Height, c.columnHeight);
    EXPECT_EQ(f.Column.Top, c.columnTop);
    EXPECT_EQ(f.Position.Top, c.positionTop);
    // Stand 2 is shifted 2 * 48 = 96 pixels.
    EXPECT_EQ(f.Column.Left, 21 + 96);  // only heights and tops change
    EXPECT_EQ(f.Position.Height, 32);
}

// At 99 the column is 198 tall with its top at 34, and the marker top is at 34 - 32 = 2.
INSTANTIATE_TEST_SUITE_P(Heights, ColumnForHeight,
                         ::testing::Values(ColumnCase{0, 0, 232, 200},  // marker on the base
                                           ColumnCase{1, 2, 230, 198}, ColumnCase{40, 80, 152, 120},
                                           ColumnCase{99, 198, 34, 2}));  // 2 below the top

TEST(StandLayoutHeights, OnlyDisplayedStandsAreRedrawn) {
    StandLayout layout;
    StandTable table;
    for (int n = 0; n < kStandCount; ++n) table[n].ActualHeight = 10 * (n + 1);
    // Only the first 3 stands are shown, so only those columns take their heights from the table:
    // 10, 20 and 30 units give 20, 40 and 60 pixels.
    layout.SetStandHeights(table, 3);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(layout.Figure(n).Column.Height, 20 * (n + 1)) << n;
    for (int n = 3; n < kStandCount; ++n) {
        // 56 and 144 are the start-up column height and marker top.
        EXPECT_EQ(layout.Figure(n).Column.Height, 56) << n;  // start-up value left alone
        EXPECT_EQ(layout.Figure(n).Position.Top, 144) << n;
    }
}

TEST(StandLayoutHeights, GlassPlacedOnItsColumn) {
    StandLayout layout;
    StandTable table;
    table[0].ActualHeight = 0;
    table[1].ActualHeight = 99;
    table[2].ActualHeight = 37;
    layout.SetStandHeights(table, 3);
    // The glass top is set to the marker top, the top of the column minus 32. For 37 units the
    // column is 74 pixels, so 232 - 74 - 32 = 126.
    for (int n = 0; n < 3; ++n) layout.PlaceGlassOnColumn(n);
    EXPECT_EQ(layout.Figure(0).Glass.Top, 200);
    EXPECT_EQ(layout.Figure(1).Glass.Top, 2);
    EXPECT_EQ(layout.Figure(2).Glass.Top, 232 - 74 - 32);
    // on its column, the glass covers the position marker exactly
    for (int n = 0; n < 3; ++n) EXPECT_EQ(layout.Figure(n).Glass.Top, layout.Figure(n).Position.Top);
}

// The glass bottom lands 2 pixels per unit above the base top, so the glass top is 232 - 2 *
// target - 32. For example, 50 gives 100. This works on stand 5 with no column height set.
TEST(StandLayoutHeights, TargetHeightPutsGlassBottomAtTheHeight) {
    const struct {
        int target;
        int glassTop;
    } cases[] = {{0, 200}, {1, 198}, {50, 100}, {99, 2}};
    StandLayout layout;
    for (const auto& c : cases) {
        layout.SetTargetHeight(5, c.target);
        EXPECT_EQ(layout.Figure(5).Glass.Top, c.glassTop) << c.target;
        EXPECT_EQ(layout.Figure(5).Glass.Top + layout.Figure(5).Glass.Height, 232 - 2 * c.target);
    }
}

TEST(StandLayoutHeights, ResetPutsDisplayedGlassesOnTheirBases) {
    StandLayout layout;
    for (int n = 0; n < kStandCount; ++n) layout.SetTargetHeight(n, 60);
    // The first 5 glasses go back to height 0, which is top 200. Stands 5 onward keep height 60:
    // 232 - 120 - 32 = 80.
    layout.ResetDisplayedTargets(5);
    for (int n = 0; n < 5; ++n) EXPECT_EQ(layout.Figure(n).Glass.Top, 200) << n;
    for (int n = 5; n < kStandCount; ++n) EXPECT_EQ(layout.Figure(n).Glass.Top, 80) << n;
}

// ---- arrangement ----------------------------------------------------------------------

struct ArrangeCase {
    // stands is the number shown; labels is the expected left edge of the height labels;
    // clientWidth is the expected window width.
    int stands;
    int labels;
    int clientWidth;
};

class ArrangeMainWindowFor : public ::testing::TestWithParam<ArrangeCase> {};

// The label column starts at 16 + 48 * stands, and the window is that plus 202. For 5 stands: 16 +
// 240 = 256, and 256 + 202 = 458. The button column sits at labels + 24 + 90 + 20 = labels + 134.
TEST_P(ArrangeMainWindowFor, RightHandControlsFollowTheLastFigure) {
    const ArrangeCase& c = GetParam();
    StandLayout layout;
    layout.ArrangeMainWindow(c.stands);
    const MainControls& m = layout.Controls();
    EXPECT_EQ(m.ActualHeightLabel.Left, c.labels);
    EXPECT_EQ(m.TargetHeightLabel.Left, c.labels);
    EXPECT_EQ(m.CurrentSpeaker.Left, c.labels + 8);
    EXPECT_EQ(m.CurrentSpeakerLabel.Left, c.labels + 40);
    EXPECT_EQ(m.RunOrderBtn.Left, c.labels + 24);
    EXPECT_EQ(m.DatabaseBtn.Left, c.labels + 24);
    for (const PixelRect& b : {m.TakeBtn, m.HomeBtn, m.AbortBtn, m.SetupBtn, m.HelpBtn, m.AboutBtn, m.ExitBtn})
        EXPECT_EQ(b.Left, c.labels + 24 + 90 + 20);
    EXPECT_EQ(layout.ClientWidth(), c.clientWidth);

    // tops and sizes stay as designed
    const MainControls d = DesignMainControls();
    EXPECT_EQ(m.ActualHeightLabel.Top, d.ActualHeightLabel.Top);
    EXPECT_EQ(m.CurrentSpeakerLabel.Top, d.CurrentSpeakerLabel.Top);
    EXPECT_EQ(m.ExitBtn.Top, d.ExitBtn.Top);
    EXPECT_EQ(m.CurrentSpeaker.Width, d.CurrentSpeaker.Width);
}

INSTANTIATE_TEST_SUITE_P(Stands, ArrangeMainWindowFor,
                         ::testing::Values(ArrangeCase{1, 64, 266}, ArrangeCase{2, 112, 314}, ArrangeCase{5, 256, 458},
                                           ArrangeCase{8, 400, 602}));

TEST(StandLayoutArrange, WidthFollowsEachChangeOfStandCount) {
    StandLayout layout;
    layout.ArrangeMainWindow(1);
    layout.ArrangeMainWindow(8);
    EXPECT_EQ(layout.ClientWidth(), 602);
    // Each call recomputes from the count given, not from the previous arrangement: 3 stands give
    // labels at 160, width 362 and buttons at 160 + 134 = 294.
    layout.ArrangeMainWindow(3);
    EXPECT_EQ(layout.ClientWidth(), 362);
    EXPECT_EQ(layout.Controls().TakeBtn.Left, 294);
}

// ---- one drag step --------------------------------------------------------------------

struct DragCase {
    const char* name;
    // glassTop is set before the step; y and lastY are the pointer's new and previous vertical
    // positions; glassTopAfter is the expected top after the step.
    int glassTop;
    int y;
    int lastY;
    std::optional<int> height;  // nothing: refused
    int glassTopAfter;
};

class DragGlassStep : public ::testing::TestWithParam<DragCase> {};

// The glass moves 2 pixels for each pixel the pointer moves, in the same direction. The height is
// (232 - 32 - top) / 2, truncated. A step whose height would fall outside 0 to 99 returns nothing
// and leaves the top as it was.
TEST_P(DragGlassStep, MovesTwicePointerStepWithinZeroTo99) {
    const DragCase& c = GetParam();
    StandFigure f = DesignStandFigure(1);
    LayOutStandFigure(f);
    f.Glass.Top = c.glassTop;
    EXPECT_EQ(DragGlass(f, c.y, c.lastY), c.height);
    EXPECT_EQ(f.Glass.Top, c.glassTopAfter);
}

// For example, OnePixelAbove99 moves 3 to 1 and (200 - 1) / 2 = 99.5 gives 99. Above99Refused
// would reach 0, height 100. BigStepPast99 would reach 60 - 80 = -20, height 110.
// HalfUnitTruncates does not move, and (200 - 197) / 2 gives 1.
INSTANTIATE_TEST_SUITE_P(Steps, DragGlassStep,
                         ::testing::Values(DragCase{"UpOneFromZero", 200, 9, 10, 1, 198},
                                           DragCase{"DownOneFromOne", 198, 11, 10, 0, 200},
                                           DragCase{"BelowZeroRefused", 200, 11, 10, std::nullopt, 200},
                                           DragCase{"FarBelowZeroRefused", 150, 40, 10, std::nullopt, 150},
                                           DragCase{"Above99Refused", 2, 9, 10, std::nullopt, 2},
                                           DragCase{"OnePixelAbove99Shows99", 3, 9, 10, 99, 1},
                                           DragCase{"BigStepPast99RefusedWhole", 60, 0, 40, std::nullopt, 60},
                                           DragCase{"HalfUnitTruncates", 197, 10, 10, 1, 197},
                                           DragCase{"LargeStepWithinRange", 200, 0, 40, 40, 120}),
                         [](const ::testing::TestParamInfo<DragCase>& info) { return info.param.name; });

// ---- the drag state machine -----------------------------------------------------------

struct PressCase {
    const char* name;
    GlassPressState state;
    bool starts;
};

class GlassDragPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(GlassDragPress, OnlyThePlainLeftButtonStartsADrag) {
    const PressCase& c = GetParam();
    GlassDrag drag;
    // 12 is the pointer's vertical position at the press.
    EXPECT_EQ(drag.Press(c.state, 12), c.starts);
    EXPECT_EQ(drag.GlassDragActive(), c.starts);
    StandFigure f = DesignStandFigure(0);
    LayOutStandFigure(f);
    f.Glass.Top = 100;
    int height = -1;
    // Moving from 12 to 2 is 10 pixels up, so the glass rises 20 pixels from 100 to 80, and the
    // height is (200 - 80) / 2 = 60.
    const GlassDrag::MoveResult r = drag.Move(f, 2, &height);
    if (c.starts) {
        EXPECT_EQ(r, GlassDrag::MoveResult::Moved);
        EXPECT_EQ(height, 60);
        EXPECT_EQ(f.Glass.Top, 80);
    } else {
        EXPECT_EQ(r, GlassDrag::MoveResult::Idle);
        EXPECT_EQ(f.Glass.Top, 100);
        EXPECT_EQ(height, -1);
    }
}

// Builds the press state in field order: left, other button, shift, ctrl, alt.
GlassPressState Buttons(bool left, bool other, bool shift = false, bool ctrl = false, bool alt = false) {
    return GlassPressState{left, other, shift, ctrl, alt};
}

// Only the left button alone, with no other button and no modifier, starts a drag.
INSTANTIATE_TEST_SUITE_P(States, GlassDragPress,
                         ::testing::Values(PressCase{"Left", Buttons(true, false), true},
                                           PressCase{"Right", Buttons(false, true), false},
                                           PressCase{"LeftAndRight", Buttons(true, true), false},
                                           PressCase{"LeftShift", Buttons(true, false, true), false},
                                           PressCase{"LeftCtrl", Buttons(true, false, false, true), false},
                                           PressCase{"LeftAlt", Buttons(true, false, false, false, true), false},
                                           PressCase{"NoButton", Buttons(false, false), false}),
                         [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.name; });

class GlassDragSequence : public ::testing::Test {
protected:
    // Every test starts with stand 4's glass at height 30, which is top 232 - 60 - 32 = 140.
    GlassDragSequence() {
        figure = DesignStandFigure(4);
        LayOutStandFigure(figure);
        figure.Glass.Top = GlassTopForHeight(figure, 30);
    }
    // Each move writes its height into the fixture's height field; the field keeps -1 or the last
    // value when no height is produced.
    GlassDrag::MoveResult MoveTo(int y) { return drag.Move(figure, y, &height); }

    StandFigure figure;
    GlassDrag drag;
    int height = -1;
};

TEST_F(GlassDragSequence, EveryHandledMoveIsFollowedByOneIgnoredMove) {
    ASSERT_TRUE(drag.Press(Buttons(true, false), 16));
    // 16 to 14 is 2 pixels up, so the glass moves 4 pixels and the height goes from 30 to 32.
    EXPECT_EQ(MoveTo(14), GlassDrag::MoveResult::Moved);
    EXPECT_EQ(height, 32);
    EXPECT_TRUE(drag.GlassDragMoved());
    EXPECT_EQ(drag.GlassDragLastY(), 14);

    const int top = figure.Glass.Top;
    // The move right after a handled one changes nothing, but it is recorded as the last position
    // and clears the moved flag.
    EXPECT_EQ(MoveTo(4), GlassDrag::MoveResult::Ignored);
    EXPECT_EQ(figure.Glass.Top, top);
    EXPECT_FALSE(drag.GlassDragMoved());
    EXPECT_EQ(drag.GlassDragLastY(), 4);  // recorded, so the jump to 4 is never applied

    // The next step is measured from 4, not from 14: 1 pixel up gives 2 pixels of glass and height
    // 33.
    EXPECT_EQ(MoveTo(3), GlassDrag::MoveResult::Moved);
    EXPECT_EQ(height, 33);
    EXPECT_EQ(figure.Glass.Top, top - 2);
}

TEST_F(GlassDragSequence, RefusedStepStillRecordsThePointer) {
    figure.Glass.Top = GlassTopForHeight(figure, 99);
    ASSERT_TRUE(drag.Press(Buttons(true, false), 16));
    // From height 99 at top 2, one pixel up would reach top 0, height 100, so the step is refused.
    EXPECT_EQ(MoveTo(15), GlassDrag::MoveResult::Refused);
    EXPECT_EQ(figure.Glass.Top, 2);
    EXPECT_EQ(drag.GlassDragLastY(), 15);
    EXPECT_FALSE(drag.GlassDragMoved());  // a refused step leaves no ignored move behind
    // 15 to 17 is 2 pixels down, so the top goes from 2 to 6 and the height is (200 - 6) / 2 = 97.
    EXPECT_EQ(MoveTo(17), GlassDrag::MoveResult::Moved);
    EXPECT_EQ(height, 97);
}

TEST_F(GlassDragSequence, MovesWithoutAPressAreIgnored) {
    const int top = figure.Glass.Top;
    // Without an active drag, a move is still recorded as the last position but moves nothing.
    EXPECT_EQ(MoveTo(0), GlassDrag::MoveResult::Idle);
    EXPECT_EQ(figure.Glass.Top, top);
    EXPECT_EQ(drag.GlassDragLastY(), 0);
    // A shifted press starts nothing, so the following move is also Idle.
    EXPECT_FALSE(drag.Press(Buttons(true, false, true), 20));
    EXPECT_EQ(MoveTo(5), GlassDrag::MoveResult::Idle);
    EXPECT_EQ(figure.Glass.Top, top);
}

TEST_F(GlassDragSequence, ReleaseEndsTheDragWhateverHappenedBefore) {
    EXPECT_FALSE(drag.Release());  // nothing to end
    ASSERT_TRUE(drag.Press(Buttons(true, false), 16));
    // a second button pressed during the drag does not end it ...
    EXPECT_FALSE(drag.Press(Buttons(true, true), 16));
    EXPECT_TRUE(drag.GlassDragActive());
    // ... but its release does
    EXPECT_TRUE(drag.Release());
    EXPECT_FALSE(drag.GlassDragActive());
    const int top = figure.Glass.Top;
    EXPECT_EQ(MoveTo(0), GlassDrag::MoveResult::Idle);
    EXPECT_EQ(figure.Glass.Top, top);
}

// A pointer moving one pixel per event: its position relative to the glass changes as the
// glass moves under it, as the window reports it.
struct SlowDragResult {
    int finalHeight;
    int finalTop;
    int lowest;
    int highest;
};

// Drags the glass of stand 0 with the pointer moving one pixel per event in direction. Each move
// is given relative to the current glass top, so every glass movement shifts the position the drag
// sees. It records the final, lowest and highest heights of the moves that are applied.
SlowDragResult DragSlowly(int startHeight, int direction, int events) {
    StandFigure f = DesignStandFigure(0);
    LayOutStandFigure(f);
    f.Glass.Top = GlassTopForHeight(f, startHeight);
    GlassDrag drag;
    // 16 pixels below the top is the middle of the 32-pixel glass.
    int pointer = f.Glass.Top + 16;  // window coordinates
    drag.Press(GlassPressState{true, false, false, false, false}, pointer - f.Glass.Top);
    SlowDragResult r{startHeight, f.Glass.Top, startHeight, startHeight};
    for (int i = 0; i < events; ++i) {
        pointer += direction;
        int h = -1;
        if (drag.Move(f, pointer - f.Glass.Top, &h) == GlassDrag::MoveResult::Moved) {
            r.finalHeight = h;
            r.lowest = std::min(r.lowest, h);
            r.highest = std::max(r.highest, h);
        }
    }
    r.finalTop = f.Glass.Top;
    return r;
}

TEST(GlassDragSlowly, ReachesHeight99AndStops) {
    // With 400 upward events the glass stops at height 99, top 2. Steps that would pass 99 are
    // refused, so the highest height never goes above it.
    const SlowDragResult r = DragSlowly(0, -1, 400);
    EXPECT_EQ(r.finalHeight, 99);
    EXPECT_EQ(r.finalTop, 2);
    EXPECT_EQ(r.highest, 99);
}

TEST(GlassDragSlowly, ReachesHeight0AndStops) {
    // Dragging down from 99 stops at height 0 with the glass back on the base at top 200.
    const SlowDragResult r = DragSlowly(99, +1, 400);
    EXPECT_EQ(r.finalHeight, 0);
    EXPECT_EQ(r.finalTop, 200);
    EXPECT_EQ(r.lowest, 0);
}

}  // namespace
}  // namespace lecterna
