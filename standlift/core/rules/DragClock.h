// Time for a window's drag detection: the current time in milliseconds and one wake-up at
// a given time, for the idle rule. The window's own clock is steady time with a single-shot
// timer; tests pass a clock they move by hand, so no test waits out the drag-start limits.
#pragma once

#include <cstdint>
#include <functional>

namespace lecterna {

class DragClock {
public:
    virtual ~DragClock() = default;

    // Milliseconds since some fixed point; never goes back.
    virtual std::int64_t NowMs() const = 0;
    // Calls `wake` once when NowMs() reaches `atMs` (soon, when it has already), in place of
    // any wake-up asked for before.
    virtual void WakeAt(std::int64_t atMs, std::function<void()> wake) = 0;
    virtual void CancelWake() = 0;
};

}  // namespace lecterna
