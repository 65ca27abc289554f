// The device page's layout: the rectangles of its controls for a window size, every product
// truncated, worked out by hand for two sizes.
#include <gmock/gmock.h>

#include <array>
#include <string>

#include "ui/PageLayout.h"

namespace sorvel::test {
namespace {

using Edges = std::array<int, 4>;  // left, top, right, bottom (right and bottom outside)

// QRect counts its edges inclusively: right() is left + width - 1. Adding 1 gives the outside
// edge, so a rectangle from 15 that is 970 wide reads 985 and not 984.
Edges Of(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

struct LayoutCase {
    const char* label;
    int width, height;
    Edges main, small1, small2, small3, small4, list, deviceStatus, feedingStatus, startStop, settings;
};

class PageLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PageLayouts, PlaceEachControlAsTheFormulasSay) {
    const LayoutCase& c = GetParam();
    const demo::PageLayout l = demo::ComputeLayout(c.width, c.height);
    EXPECT_EQ(Of(l.main), c.main);
    EXPECT_EQ(Of(l.small[0]), c.small1);
    EXPECT_EQ(Of(l.small[1]), c.small2);
    // Small previews 1 and 2 run from the left margin, 3 and 4 end at the right one, and the
    // pixels lost by truncating gather in the middle gap: with previews 231 wide it is 508 - 492 =
    // 16 instead of 15, with 236 wide ones 521 - 502 = 19.
    EXPECT_EQ(Of(l.small[2]), c.small3);
    EXPECT_EQ(Of(l.small[3]), c.small4);
    // The list ends at B and is 120 high in both cases, so it is not tied to the bottom of the
    // small previews: they meet at 588 in the first case, while the second leaves 567 to 570 free.
    EXPECT_EQ(Of(l.list), c.list);
    // The column right of the list is 320 wide at both sizes (665 to 985, 688 to 1008); the list
    // takes what is left.
    EXPECT_EQ(Of(l.deviceStatus), c.deviceStatus);
    EXPECT_EQ(Of(l.feedingStatus), c.feedingStatus);
    // Both buttons are 60 by 60 and start 52 below the list's top, 8 in from the column's edges:
    // 665 + 8 = 673 on the left, 985 - 8 = 977 on the right.
    EXPECT_EQ(Of(l.startStop), c.startStop);
    EXPECT_EQ(Of(l.settings), c.settings);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageLayouts,
                         ::testing::Values(
                             // X 600, c 12, g 15, s 231 (231.25), B 708, T 474, small previews 114 high.
                             LayoutCase{"Even",
                                        1000,
                                        720,
                                        {15, 12, 985, 462},
                                        {15, 474, 246, 588},
                                        {261, 474, 492, 588},
                                        {508, 474, 739, 588},
                                        {754, 474, 985, 588},
                                        {15, 588, 650, 708},
                                        {665, 588, 985, 605},
                                        {665, 608, 985, 625},
                                        {673, 640, 733, 700},
                                        {917, 640, 977, 700}},
                             // X 581, c 11 (11.62), g 15 (15.345), s 236 (236.57), B 690, main 435 (435.75) high,
                             // T 457, small previews 110 (110.39) high.
                             LayoutCase{"Truncated",
                                        1023,
                                        701,
                                        {15, 11, 1008, 446},
                                        {15, 457, 251, 567},
                                        {266, 457, 502, 567},
                                        {521, 457, 757, 567},
                                        {772, 457, 1008, 567},
                                        {15, 570, 673, 690},
                                        {688, 570, 1008, 587},
                                        {688, 590, 1008, 607},
                                        {696, 622, 756, 682},
                                        {940, 622, 1000, 682}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace sorvel::test
