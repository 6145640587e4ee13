// The decimal index rule shared by message lines and run order entries: what counts as a
// number, and which numbers are inside the range.
#include "shell/TextUtil.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lecterna {
namespace {

// IsNumber judges only the form of the text. Value is set only when the number lies in the range
// from 0 up to, but not including, limit.
struct IndexCase {
    std::string text;
    int limit;
    bool isNumber;
    std::optional<int> value;
};

// This lets gtest label a failing case by its text and limit rather than by raw bytes.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << '"' << c.text << "\" below " << c.limit; }

class DecimalIndexRule : public ::testing::TestWithParam<IndexCase> {};

TEST_P(DecimalIndexRule, FormAndRange) {
    const IndexCase& c = GetParam();
    const DecimalIndex parsed = ParseDecimalIndex(c.text, c.limit);
    EXPECT_EQ(parsed.IsNumber, c.isNumber);
    EXPECT_EQ(parsed.Value, c.value);
}

// The limit is exclusive, so "40" below 40 has no value. One leading sign is allowed, so "-0"
// gives 0 while "-1" is a number out of range. Leading zeros may run past any int width, and
// digits too large for an int still count as a number. Spaces, hex prefixes and trailing letters
// make the text not a number, even after digits that would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalIndexRule,
    ::testing::Values(IndexCase{"0", 40, true, 0}, IndexCase{"39", 40, true, 39},
                      IndexCase{"40", 40, true, std::nullopt}, IndexCase{"499", 500, true, 499},
                      IndexCase{"500", 500, true, std::nullopt}, IndexCase{"+7", 40, true, 7},
                      IndexCase{"-0", 40, true, 0}, IndexCase{"-1", 40, true, std::nullopt},
                      IndexCase{"0000000000000000000000012", 40, true, 12},
                      IndexCase{"99999999999999999999999999", 2147483647, true, std::nullopt},
                      IndexCase{"2147483646", 2147483647, true, 2147483646}, IndexCase{"", 40, false, std::nullopt},
                      IndexCase{"+", 40, false, std::nullopt}, IndexCase{"--1", 40, false, std::nullopt},
                      IndexCase{" 1", 40, false, std::nullopt}, IndexCase{"1 ", 40, false, std::nullopt},
                      IndexCase{"1a", 40, false, std::nullopt}, IndexCase{"0x1", 40, false, std::nullopt},
                      IndexCase{"99999999999x", 40, false, std::nullopt}));

}  // namespace
}  // namespace lecterna
