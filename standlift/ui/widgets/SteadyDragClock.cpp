// Steady time and a single-shot timer behind the drag clock interface.
#include "widgets/SteadyDragClock.h"

#include <algorithm>

namespace lecterna {

SteadyDragClock::SteadyDragClock() {
    FClock.start();
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
        if (FWake) FWake();
    });
}

void SteadyDragClock::WakeAt(std::int64_t atMs, std::function<void()> wake) {
    FWake = std::move(wake);
    FTimer.start(static_cast<int>(std::max<std::int64_t>(atMs - NowMs(), 0)));
}

}  // namespace lecterna
