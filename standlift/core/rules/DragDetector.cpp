// The drag detection rules: leave the drag rectangle after the minimum delay, or hold
// still for the idle delay; any other button, Esc or a lost capture cancels.
#include "rules/DragDetector.h"

#include <cstdlib>

namespace lecterna {

DragDetector::DragDetector(int halfWidth, int halfHeight)
    : FHalfWidth(halfWidth < 0 ? 0 : halfWidth), FHalfHeight(halfHeight < 0 ? 0 : halfHeight) {}

DragDetection DragDetector::Finish(DragDetection outcome) {
    FState = outcome;
    return FState;
}

bool DragDetector::IdleExpired(std::int64_t nowMs) const { return nowMs - FLastInputMs >= kIdleDragDelayMs; }

DragDetection DragDetector::Press(DragPoint at, bool primaryDown, bool secondaryDown, std::int64_t nowMs) {
    // A press while watching is another button: it ends the watch and starts nothing.
    if (Watching()) return ButtonChange();
    if (!primaryDown && !secondaryDown) return Finish(DragDetection::NoDrag);
    FPress = at;
    FPressMs = nowMs;
    FLastInputMs = nowMs;
    FState = DragDetection::Watching;
    return FState;
}

DragDetection DragDetector::Move(DragPoint to, std::int64_t nowMs) {
    if (!Watching()) return FState;
    // The idle time ran out before this move arrived.
    if (IdleExpired(nowMs)) return Finish(DragDetection::DragBegins);
    const bool outside = std::abs(to.X - FPress.X) > FHalfWidth || std::abs(to.Y - FPress.Y) > FHalfHeight;
    if (outside && nowMs - FPressMs >= kMinDragDelayMs) return Finish(DragDetection::DragBegins);
    FLastInputMs = nowMs;
    return FState;
}

// Even when the idle time has run out unseen, a drag never starts from a release: the
// button it would carry is no longer held.
DragDetection DragDetector::ButtonChange() {
    if (!Watching()) return FState;
    return Finish(DragDetection::NoDrag);
}

DragDetection DragDetector::Key(bool escape, std::int64_t nowMs) {
    if (!Watching()) return FState;
    if (IdleExpired(nowMs)) return Finish(DragDetection::DragBegins);
    if (escape) return Finish(DragDetection::NoDrag);
    FLastInputMs = nowMs;
    return FState;
}

DragDetection DragDetector::Cancel() {
    if (!Watching()) return FState;
    return Finish(DragDetection::NoDrag);
}

DragDetection DragDetector::Tick(std::int64_t nowMs) {
    if (Watching() && IdleExpired(nowMs)) return Finish(DragDetection::DragBegins);
    return FState;
}

}  // namespace lecterna
