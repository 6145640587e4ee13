// The setup dialog's field rules, port-name conversion and layout numbers.
#include "setup/SetupRules.h"

#include <gtest/gtest.h>

namespace lecterna {
namespace {

TEST(SetupRules, PortFieldReadsAsANumberBlankOrNonNumericAsOne) {
    // The field reads as a signed decimal number with spaces allowed only before and after it.
    // Anything else, such as a bare sign, a tab, an inner space or a value too long
    // ("99999999999"), reads as 1. No range check happens here: "0" and "256" come through as
    // written.
    const std::pair<const char*, int> cases[] = {
        {"", 1},    {"   ", 1},   {"0", 0},   {"1", 1},   {"255", 255},       {"256", 256},
        {" 7 ", 7}, {"7  ", 7},   {"12a", 1}, {"1 2", 1}, {"\t5", 1},         {"-3", -3},
        {"+4", 4},  {"999", 999}, {"+", 1},   {"-", 1},   {"99999999999", 1},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(ReadComPortField(text), number) << '"' << text << '"';
}

TEST(SetupRules, PortRangeIsOneTo255) {
    // Valid port numbers are 1 to 255 inclusive, so the 0 and 256 that the reader passes through
    // are refused here.
    EXPECT_FALSE(ComPortNumberInRange(0));
    EXPECT_TRUE(ComPortNumberInRange(1));
    EXPECT_TRUE(ComPortNumberInRange(255));
    EXPECT_FALSE(ComPortNumberInRange(256));
    EXPECT_FALSE(ComPortNumberInRange(-1));
}

TEST(SetupRules, StandCountIsLimitedToOneToEightBlankGivingEight) {
    // Numbers out of range clamp to the nearest limit (0 and -2 give 1, 9 gives 8), while blank or
    // non-numeric text gives the full 8.
    const std::pair<const char*, int> cases[] = {
        {"0", 1}, {"1", 1}, {"3", 3}, {"8", 8}, {"9", 8}, {" ", 8}, {"", 8}, {"x", 8}, {"-2", 1},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(ReadStandCountField(text), count) << '"' << text << '"';
}

TEST(SetupRules, PortNameFillsTheFieldOnlyWhenItBeginsWithCom) {
    // The prefix test ignores case and the rest is returned as it stands, so "COM" alone gives an
    // empty field; a name without the prefix leaves the field untouched.
    EXPECT_EQ(PortFieldFromPortName("COM5"), std::optional<std::string>("5"));
    EXPECT_EQ(PortFieldFromPortName("com7"), std::optional<std::string>("7"));
    EXPECT_EQ(PortFieldFromPortName("Com250"), std::optional<std::string>("250"));
    EXPECT_EQ(PortFieldFromPortName("COM"), std::optional<std::string>(""));
    EXPECT_EQ(PortFieldFromPortName("/dev/ttyUSB0"), std::nullopt);
    EXPECT_EQ(PortFieldFromPortName("CO"), std::nullopt);
    EXPECT_EQ(PortFieldFromPortName(""), std::nullopt);
}

TEST(SetupRules, OuterSizeOnlyForVersionCodesSevenToFourteen) {
    for (int code = 0; code <= 15; ++code) {
        // Only codes 7 to 14 give an outer size of 270 by 228; every other code from 0 to 15 gives
        // none.
        const bool wide = code >= 7 && code <= 14;
        EXPECT_EQ(SetupOuterSize(code), wide ? std::optional<PixelSize>(PixelSize{270, 228}) : std::nullopt) << code;
    }
}

// Every control lies inside the client area (or its group box) and none overlaps another.
TEST(SetupRules, ControlsFitTheClientAreaWithoutOverlapping) {
    const SetupControls c = SetupControlPlaces();
    // A child rectangle is measured from its parent's own corner, so only the parent's width and
    // height matter, not its position.
    const auto inside = [](const PixelRect& inner, const PixelRect& outer) {
        return inner.Left >= 0 && inner.Top >= 0 && inner.Left + inner.Width <= outer.Width &&
               inner.Top + inner.Height <= outer.Height;
    };
    // Edges that merely touch do not count as overlap, since every comparison is strict.
    const auto overlap = [](const PixelRect& a, const PixelRect& b) {
        return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
               b.Top < a.Top + a.Height;
    };
    const PixelRect client{0, 0, kSetupClientSize.Width, kSetupClientSize.Height};
    const PixelRect top[] = {c.HcBox,
                             c.ComPortNumberLabel,
                             c.ComPortNumberData,
                             c.StandCountLabel,
                             c.StandCountData,
                             c.DbBox,
                             c.CuewiseLinkEnabledCheckBox,
                             c.OkBtn,
                             c.CancelBtn};
    for (const PixelRect& r : top) EXPECT_TRUE(inside(r, client));
    // Each pair of top-level controls is checked once, and the pair's indexes are printed on
    // failure.
    for (std::size_t i = 0; i < std::size(top); ++i)
        for (std::size_t j = i + 1; j < std::size(top); ++j) EXPECT_FALSE(overlap(top[i], top[j])) << i << ' ' << j;
    // The two hand-control buttons must fit inside the hand-control group box, and the two
    // database boxes inside the database group box, each in its box's coordinates.
    EXPECT_TRUE(inside(c.SerialHandControlBtn, c.HcBox));
    EXPECT_TRUE(inside(c.UsbHandControlBtn, c.HcBox));
    EXPECT_FALSE(overlap(c.SerialHandControlBtn, c.UsbHandControlBtn));
    EXPECT_TRUE(inside(c.DatabaseFromTargetBox, c.DbBox));
    EXPECT_TRUE(inside(c.DatabaseFromPresetBox, c.DbBox));
    EXPECT_FALSE(overlap(c.DatabaseFromTargetBox, c.DatabaseFromPresetBox));
}

}  // namespace
}  // namespace lecterna
