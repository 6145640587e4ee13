// The ppoll() time-out conversion: whole seconds and the nanosecond rest, and no negative
// wait for a deadline already passed.
#include "platform/PollWait.h"

#include <gtest/gtest.h>

namespace lecterna {
namespace {

using namespace std::chrono_literals;

TEST(ToTimespec, SplitsSecondsAndNanosecondsAndNeverWaitsBackwards) {
    const struct {
        std::chrono::nanoseconds left;
        time_t seconds;
        long nanoseconds;
    } cases[] = {
        {0ns, 0, 0},
        {1ns, 0, 1},
        {20ms, 0, 20'000'000},
        {999'999'999ns, 0, 999'999'999},
        {1s, 1, 0},
        {1500ms, 1, 500'000'000},
        {-1ns, 0, 0},
        {-3s, 0, 0},
    };
    for (const auto& c : cases) {
        const timespec wait = ToTimespec(c.left);
        EXPECT_EQ(wait.tv_sec, c.seconds) << c.left.count();
        EXPECT_EQ(wait.tv_nsec, c.nanoseconds) << c.left.count();
    }
}

}  // namespace
}  // namespace lecterna
