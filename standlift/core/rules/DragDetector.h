// Decides whether a mouse press in the database grid turns into a drag of the selected
// preset. Fed the input that follows the press, each with a time stamp in milliseconds;
// owns no clock and no window, so the window and the tests drive it alike.
#pragma once

#include <cstdint>

namespace lecterna {

struct DragPoint {
    int X = 0;
    int Y = 0;
};

enum class DragDetection {
    Idle,        // no press is being watched
    Watching,    // a press is held; more input decides
    DragBegins,  // start the drag now
    NoDrag,      // the press ended without a drag
};

class DragDetector {
public:
    // A move must leave the drag rectangle and come at least this long after the press.
    static constexpr std::int64_t kMinDragDelayMs = 200;
    // A press held this long without any input starts a drag without a move.
    static constexpr std::int64_t kIdleDragDelayMs = 500;

    // The drag rectangle reaches `halfWidth` and `halfHeight` pixels from the press point
    // on each side; a point on its edge is still inside.
    DragDetector(int halfWidth, int halfHeight);

    // A press starts watching only while the primary or the secondary button is down.
    DragDetection Press(DragPoint at, bool primaryDown, bool secondaryDown, std::int64_t nowMs);
    DragDetection Move(DragPoint to, std::int64_t nowMs);
    // Any button pressed or released while watching ends it without a drag.
    DragDetection ButtonChange();
    // Esc ends it without a drag; other keys only count as input.
    DragDetection Key(bool escape, std::int64_t nowMs);
    // The pointer capture was lost or the window was told to cancel modes.
    DragDetection Cancel();
    // Time passed without input: the idle rule may start the drag.
    DragDetection Tick(std::int64_t nowMs);

    DragDetection State() const { return FState; }
    bool Watching() const { return FState == DragDetection::Watching; }
    // When a Tick starts the drag if no input comes first.
    std::int64_t IdleDeadline() const { return FLastInputMs + kIdleDragDelayMs; }

private:
    bool IdleExpired(std::int64_t nowMs) const;
    DragDetection Finish(DragDetection outcome);

    int FHalfWidth;
    int FHalfHeight;
    DragDetection FState = DragDetection::Idle;
    DragPoint FPress;
    std::int64_t FPressMs = 0;
    std::int64_t FLastInputMs = 0;
};

}  // namespace lecterna
