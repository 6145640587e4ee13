// The drag clock a window uses when it is given none: steady time since the clock was made,
// and a precise single-shot timer for the wake-up.
#pragma once

#include "rules/DragClock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace lecterna {

class SteadyDragClock final : public DragClock {
public:
    SteadyDragClock();

    std::int64_t NowMs() const override { return FClock.elapsed(); }
    void WakeAt(std::int64_t atMs, std::function<void()> wake) override;
    void CancelWake() override { FTimer.stop(); }

private:
    QElapsedTimer FClock;
    QTimer FTimer;
    std::function<void()> FWake;
};

}  // namespace lecterna
