// A drag clock that moves only when the test says so: Advance runs the wake-up the window
// asked for once its time comes, as the window's timer would, without any waiting.
#pragma once

#include "rules/DragClock.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace lecterna::test {

class ManualDragClock final : public DragClock {
public:
    std::int64_t NowMs() const override { return FNow; }
    void WakeAt(std::int64_t atMs, std::function<void()> wake) override {
        FWakeAt = atMs;
        FWake = std::move(wake);
    }
    void CancelWake() override { FWakeAt.reset(); }

    // Moves time on by `ms` and runs a wake-up that falls due on the way, at its own time.
    void Advance(std::int64_t ms) {
        const std::int64_t until = FNow + ms;
        while (FWakeAt && *FWakeAt <= until) {
            FNow = std::max(FNow, *FWakeAt);
            FWakeAt.reset();
            // The wake-up may ask for the next one, which this loop then also honours.
            auto wake = std::move(FWake);
            wake();
        }
        FNow = until;
    }
    bool WakePending() const { return FWakeAt.has_value(); }

private:
    std::int64_t FNow = 1000;  // not 0, so that a time stamp of 0 stands out as never set
    std::optional<std::int64_t> FWakeAt;
    std::function<void()> FWake;
};

}  // namespace lecterna::test
