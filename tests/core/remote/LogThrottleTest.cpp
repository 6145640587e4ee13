// The log's bound under a flood: a few lines of a kind per window, the rest counted and
// reported once, kinds apart from each other.
#include "remote/LogThrottle.h"

#include <gtest/gtest.h>

namespace lecterna {
namespace {

TEST(LogThrottleTest, AFloodWritesAFewLinesAndThenItsCount) {
    LogThrottle throttle(LogThrottle::Rule{3, 1000});
    int written = 0;
    for (int i = 0; i < 10'000; ++i) written += throttle.Admit("not allowed", i / 20);  // 0..499 ms
    EXPECT_EQ(written, 3);
    EXPECT_TRUE(throttle.Holding());
    EXPECT_TRUE(throttle.Flush(999).empty());  // the window has not ended
    const auto held = throttle.Flush(1000);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].Kind, "not allowed");
    EXPECT_EQ(held[0].Count, 9'997u);
    EXPECT_FALSE(throttle.Holding());
    EXPECT_TRUE(throttle.Flush(5000).empty());  // reported once

    // The flood goes on: the next window is counted from its first line.
    EXPECT_FALSE(throttle.Admit("not allowed", 1001));
    EXPECT_EQ(throttle.Flush(2000).at(0).Count, 1u);
    // Quiet for a window: lines are written again.
    EXPECT_TRUE(throttle.Admit("not allowed", 3500));
}

TEST(LogThrottleTest, KindsAreCountedApart) {
    LogThrottle throttle(LogThrottle::Rule{1, 1000});
    EXPECT_TRUE(throttle.Admit("bundle", 0));
    EXPECT_FALSE(throttle.Admit("bundle", 1));
    EXPECT_TRUE(throttle.Admit("malformed", 2));
    EXPECT_TRUE(throttle.Admit("command", 3));
    const auto held = throttle.Flush(1500);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].Kind, "bundle");
}

TEST(LogThrottleTest, ALineAfterAQuietWindowIsWritten) {
    LogThrottle throttle(LogThrottle::Rule{2, 1000});
    EXPECT_TRUE(throttle.Admit("x", 0));
    EXPECT_TRUE(throttle.Admit("x", 10));
    EXPECT_TRUE(throttle.Admit("x", 1010));  // nothing held back: a new window, no flush needed
    EXPECT_FALSE(throttle.Holding());
}

}  // namespace
}  // namespace lecterna
