// Milliseconds of the steady clock, as the remote's limits and log throttles count time: one
// clock for every door, so their windows agree.
#pragma once

#include <chrono>
#include <cstdint>

namespace lecterna {

inline std::int64_t SteadyClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace lecterna
