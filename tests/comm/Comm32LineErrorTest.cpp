// Line error text and the mapping from the driver's error counters to error flags.
#include "Comm32LineError.h"

#include <gtest/gtest.h>

namespace lecterna {
namespace {

// Each case pairs a flag word with the exact text it must produce.
struct ErrorCase {
    std::uint32_t Flags;
    const char* Text;
};

class RxErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RxErrorText, NamesTheFlagsInTheirOrder) { EXPECT_EQ(ComposeRxErrorText(GetParam().Flags), GetParam().Text); }

// Each known bit has its own name: 8 FRAMING, 2 OVERRUN, 4 PARITY, 16 BREAK. Any other set bit
// adds one UNKNOWN at the end, and the whole mask is printed in decimal. So 26 (16+8+2) reads
// FRAMING and OVERRUN and BREAK, 0x28 (32+8) reads FRAMING and UNKNOWN, and 0 reads NULL Error.
INSTANTIATE_TEST_SUITE_P(
    Flags, RxErrorText,
    ::testing::Values(ErrorCase{0, "RX Error: NULL Error: EvtMask = 0"}, ErrorCase{8, "RX Error: FRAMING: EvtMask = 8"},
                      ErrorCase{2, "RX Error: OVERRUN: EvtMask = 2"}, ErrorCase{4, "RX Error: PARITY: EvtMask = 4"},
                      ErrorCase{16, "RX Error: BREAK: EvtMask = 16"},
                      ErrorCase{12, "RX Error: FRAMING and PARITY: EvtMask = 12"},
                      ErrorCase{26, "RX Error: FRAMING and OVERRUN and BREAK: EvtMask = 26"},
                      ErrorCase{1, "RX Error: UNKNOWN: EvtMask = 1"},
                      ErrorCase{0x101, "RX Error: UNKNOWN: EvtMask = 257"},
                      ErrorCase{31, "RX Error: FRAMING and OVERRUN and PARITY and BREAK and UNKNOWN: EvtMask = 31"},
                      ErrorCase{0x28, "RX Error: FRAMING and UNKNOWN: EvtMask = 40"}));

TEST(LineErrorFlags, OnlyCountersThatGrewAreReported) {
    const TLineErrorCounts before{3, 1, 0, 7, 0};
    // Counters that did not change produce no flags, even though several of them are above zero.
    EXPECT_EQ(LineErrorFlags(before, before), 0u);

    TLineErrorCounts after = before;
    after.Frame += 1;
    after.Parity += 2;
    // Frame grew by 1 and Parity by 2, yet each gives just its one flag: only whether a counter
    // grew counts, not by how much.
    EXPECT_EQ(LineErrorFlags(before, after), kCommErrorFrame | kCommErrorParity);
    EXPECT_EQ(ComposeRxErrorText(LineErrorFlags(before, after)), "RX Error: FRAMING and PARITY: EvtMask = 12");

    after = before;
    after.Overrun += 1;
    after.Break += 1;
    after.BufferOverrun += 1;
    // The buffer-overrun counter maps to its own flag, kCommErrorRxOver, apart from the line
    // overrun.
    EXPECT_EQ(LineErrorFlags(before, after), kCommErrorOverrun | kCommErrorBreak | kCommErrorRxOver);
}

}  // namespace
}  // namespace lecterna
