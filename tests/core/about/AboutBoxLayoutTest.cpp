// The about box's size rules at both densities and the centring of its OK button.
#include <gtest/gtest.h>

#include "about/AboutBoxLayout.h"

namespace lecterna {
namespace {

struct DensityCase {
    int PixelsPerInch;
    int LabelHeight, ContactPanelHeight, OkPanelHeight, OkButtonHeight;
    int Width;
    bool WidthIncludesFrame;
    int TitlePanelHeight, ClientHeight;
};

class AboutBoxSizesTest : public ::testing::TestWithParam<DensityCase> {};

TEST_P(AboutBoxSizesTest, FollowTheRulesOfItsDensity) {
    const DensityCase& c = GetParam();
    const AboutBoxSizes s = AboutBoxSizesFor(c.PixelsPerInch);
    EXPECT_EQ(s.FontPoints, 12);
    EXPECT_EQ(s.LabelHeight, c.LabelHeight);
    EXPECT_EQ(s.ContactPanelHeight, c.ContactPanelHeight);
    EXPECT_EQ(s.OkPanelHeight, c.OkPanelHeight);
    EXPECT_EQ(s.ImageHeight, 227);
    EXPECT_EQ(s.OkButtonWidth, 70);
    EXPECT_EQ(s.OkButtonHeight, c.OkButtonHeight);
    EXPECT_EQ(s.Width, c.Width);
    EXPECT_EQ(s.WidthIncludesFrame, c.WidthIncludesFrame);
    EXPECT_EQ(s.TitlePanelHeight, c.TitlePanelHeight);
    EXPECT_EQ(s.ClientHeight, c.ClientHeight);
}

// 96: title 3·19 + 8 = 65; client 65 + 4·20 + 34 + 227 + 1 = 407.
// 120: title 3·26 + 8 = 86; client 86 + 4·26 + 50 + 227 + 1 = 468.
// Only exactly 120 takes the large rules: below it, between 96 and 120 and above it (144,
// 192) the small ones hold.
INSTANTIATE_TEST_SUITE_P(Densities, AboutBoxSizesTest,
                         ::testing::Values(DensityCase{96, 19, 20, 34, 28, 450, true, 65, 407},
                                           DensityCase{120, 26, 26, 50, 34, 618, false, 86, 468},
                                           DensityCase{72, 19, 20, 34, 28, 450, true, 65, 407},
                                           DensityCase{119, 19, 20, 34, 28, 450, true, 65, 407},
                                           DensityCase{121, 19, 20, 34, 28, 450, true, 65, 407},
                                           DensityCase{144, 19, 20, 34, 28, 450, true, 65, 407},
                                           DensityCase{192, 19, 20, 34, 28, 450, true, 65, 407}));

TEST(AboutBoxOkButton, IsCentredWithTruncatingDivisions) {
    // The 96 rule: OK panel 34 high, button 70 x 28, in a 444-wide client area.
    PanelPlace p = CentreInPanel(444, 34, 70, 28);
    EXPECT_EQ(p.Left, 187);
    EXPECT_EQ(p.Top, 3);
    // The 120 rule: 618 x 50, button 70 x 34.
    p = CentreInPanel(618, 50, 70, 34);
    EXPECT_EQ(p.Left, 274);
    EXPECT_EQ(p.Top, 8);
    // Odd remainders truncate; a panel narrower than the button truncates towards zero.
    p = CentreInPanel(449, 35, 70, 28);
    EXPECT_EQ(p.Left, 189);
    EXPECT_EQ(p.Top, 3);
    p = CentreInPanel(65, 27, 70, 28);
    EXPECT_EQ(p.Left, -2);
    EXPECT_EQ(p.Top, 0);
}

}  // namespace
}  // namespace lecterna
