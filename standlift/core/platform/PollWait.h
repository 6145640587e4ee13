// The time-out that ppoll() takes, from a std::chrono duration: the one conversion the
// serial threads and the stand simulator share. Header only, so the tools need no more.
#pragma once

#include <chrono>
#include <ctime>

namespace lecterna {

// A wait of `left`; a deadline already passed waits not at all.
inline timespec ToTimespec(std::chrono::nanoseconds left) {
    const auto ns = left.count() < 0 ? 0 : left.count();
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return wait;
}

}  // namespace lecterna
