// The drag detection rules of the database grid as a table of input sequences, each
// step with its time stamp and the state it must leave.
#include "rules/DragDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lecterna {
namespace {

// One input event for the detector; kind picks the call in Apply and the other fields are read
// only by the calls that take them. primary defaults to true, so a Press written with just a time
// and position is a primary-button press.
struct Step {
    enum Kind { Press, Move, Button, Esc, OtherKey, Cancel, Tick } kind;
    std::int64_t ms = 0;
    int x = 0;
    int y = 0;
    bool primary = true;
    bool secondary = false;
};

// name becomes the test name; outcome must be both the value returned by the last step and the
// detector's State() afterwards.
struct DetectCase {
    const char* name;
    std::vector<Step> steps;
    DragDetection outcome;
};

// Sends one step to the matching detector call and returns what that call reports. Esc and
// OtherKey both go to Key, with the flag saying whether the key was Esc; Button and Cancel pass no
// time.
DragDetection Apply(DragDetector& detector, const Step& s) {
    switch (s.kind) {
    case Step::Press:
        return detector.Press({s.x, s.y}, s.primary, s.secondary, s.ms);
    case Step::Move:
        return detector.Move({s.x, s.y}, s.ms);
    case Step::Button:
        return detector.ButtonChange();
    case Step::Esc:
        return detector.Key(true, s.ms);
    case Step::OtherKey:
        return detector.Key(false, s.ms);
    case Step::Cancel:
        return detector.Cancel();
    case Step::Tick:
        return detector.Tick(s.ms);
    }
    // Reached only for a kind outside the enum.
    return DragDetection::Idle;
}

// Drag rectangle: 4 pixels each side of the press at (100, 50), pressed at 1000 ms.
const Step kPress{Step::Press, 1000, 100, 50};

class DragDetectorTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DragDetectorTest, Outcome) {
    // The detector is built with 4 and 4; the cases below show the resulting bounds around the
    // press at (100, 50): x 96 to 104 and y 46 to 54 still count as inside, while x 105 or y 45
    // counts as outside.
    DragDetector detector(4, 4);
    DragDetection last = DragDetection::Idle;
    // Every step before the last must leave the detector Watching; the ASSERT stops the case at
    // the first step that ended the watch early.
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        last = Apply(detector, GetParam().steps[i]);
        // Only the final step may end the watch.
        if (i + 1 < GetParam().steps.size()) {
            ASSERT_EQ(last, DragDetection::Watching) << "step " << i;
        }
    }
    EXPECT_EQ(last, GetParam().outcome);
    EXPECT_EQ(detector.State(), GetParam().outcome);
}

// The timings imply a 200 ms minimum delay before leaving the rectangle counts: out at 1100 and
// 1199 keeps watching, out at 1200 begins. An idle delay of 500 ms begins a drag with no movement:
// 1499 watches, 1500 begins. A move inside at 1400 pushes the deadline to 1900. A non-Esc key at
// 1450 pushes it to 1950, so the tick at 1900 still watches.
INSTANTIATE_TEST_SUITE_P(
    Rules, DragDetectorTest,
    ::testing::Values(
        DetectCase{"LeaveAfterMinimumDelay", {kPress, {Step::Move, 1200, 105, 50}}, DragDetection::DragBegins},
        DetectCase{"LeaveUpwardAfterDelay", {kPress, {Step::Move, 1300, 100, 45}}, DragDetection::DragBegins},
        DetectCase{"EdgeOfRectangleIsInside",
                   {kPress, {Step::Move, 1300, 104, 46}, {Step::Move, 1350, 96, 54}},
                   DragDetection::Watching},
        DetectCase{"LeaveTooEarlyThenStayOutside",
                   {kPress, {Step::Move, 1100, 120, 50}, {Step::Move, 1199, 130, 50}, {Step::Move, 1200, 131, 50}},
                   DragDetection::DragBegins},
        DetectCase{"LeaveTooEarlyThenRelease",
                   {kPress, {Step::Move, 1100, 120, 50}, {Step::Button, 1150}},
                   DragDetection::NoDrag},
        DetectCase{"ReleaseInsideAfterDelay",
                   {kPress, {Step::Move, 1300, 102, 51}, {Step::Button, 1400}},
                   DragDetection::NoDrag},
        DetectCase{
            "HeldStillForIdleDelay", {kPress, {Step::Tick, 1499}, {Step::Tick, 1500}}, DragDetection::DragBegins},
        DetectCase{"MovesInsideRestartTheIdleDelay",
                   {kPress, {Step::Move, 1400, 101, 50}, {Step::Tick, 1500}, {Step::Tick, 1899}, {Step::Tick, 1900}},
                   DragDetection::DragBegins},
        DetectCase{"OtherKeysRestartTheIdleDelay",
                   {kPress, {Step::OtherKey, 1450}, {Step::Tick, 1900}},
                   DragDetection::Watching},
        DetectCase{"MoveAfterUnseenIdleDelayBegins", {kPress, {Step::Move, 1600, 100, 50}}, DragDetection::DragBegins},
        DetectCase{"ReleaseAfterUnseenIdleDelayStartsNothing", {kPress, {Step::Button, 1700}}, DragDetection::NoDrag},
        DetectCase{"EscCancels", {kPress, {Step::Esc, 1100}}, DragDetection::NoDrag},
        DetectCase{"AnotherButtonCancels", {kPress, {Step::Press, 1100, 100, 50}}, DragDetection::NoDrag},
        DetectCase{"LostCaptureCancels", {kPress, {Step::Move, 1100, 101, 50}, {Step::Cancel}}, DragDetection::NoDrag},
        DetectCase{"SecondaryButtonWatches",
                   {{Step::Press, 0, 0, 0, false, true}, {Step::Tick, 500}},
                   DragDetection::DragBegins},
        DetectCase{"NeitherButtonStartsNothing", {{Step::Press, 0, 0, 0, false, false}}, DragDetection::NoDrag}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

// After an outcome, the detector stays at that outcome until a new press starts a fresh watch.
TEST(DragDetectorRestart, ANewPressWatchesAgainAfterAnOutcome) {
    DragDetector detector(4, 4);
    detector.Press({0, 0}, true, false, 0);
    ASSERT_EQ(detector.ButtonChange(), DragDetection::NoDrag);
    // Input after the end changes nothing until the next press.
    EXPECT_EQ(detector.Tick(10000), DragDetection::NoDrag);
    EXPECT_EQ(detector.Press({10, 10}, true, false, 20000), DragDetection::Watching);
    // The idle deadline is the press time plus 500 ms.
    EXPECT_EQ(detector.IdleDeadline(), 20500);
    EXPECT_EQ(detector.Move({10, 30}, 20199), DragDetection::Watching);
    // A move 20 pixels outside the rectangle but only 199 ms after the press still counts as a
    // move and resets the deadline to 20199 + 500.
    EXPECT_EQ(detector.IdleDeadline(), 20699);
    // One millisecond later the minimum delay of 200 ms has passed, and the same outside position
    // begins the drag.
    EXPECT_EQ(detector.Move({10, 30}, 20200), DragDetection::DragBegins);
}

}  // namespace
}  // namespace lecterna
