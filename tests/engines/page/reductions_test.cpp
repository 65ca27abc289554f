// The page scanner's resolution reductions: its mode table and the sizes and resolutions its
// reductions give.
#include <gtest/gtest.h>

#include <vector>

#include "compression/Reductions.h"
#include "imaging/Dib.h"
#include "page/images/PageReductions.h"
#include "support/images/ImageFixtures.h"

TEST(PageReductions, ModeTable) {
    struct Case {
        uint32_t enable;
        int colourMode;
        uint32_t source, target, mode;
    } cases[] = {
        {2, 1, 300, 200, 1},
        {2, 1, 300, 100, 2},
        {2, 1, 200, 100, 3},
        {2, 1, 300, 240, 4},
        {2, 1, 300, 120, 5},
        {2, 1, 240, 200, 6},
        {2, 1, 240, 120, 7},
        {2, 1, 240, 100, 8},
        {2, 1, 200, 120, 9},
        {2, 1, 120, 100, 10},
        {2, 1, 600, 300, 11},
        {2, 1, 600, 200, 12},
        {2, 7, 600, 100, 13},
        // Equal resolutions, an enlargement, a pair not in the table, true colour, disabled.
        {2, 1, 300, 300, 0},
        {2, 1, 200, 300, 0},
        {2, 1, 600, 240, 0},
        {2, 6, 300, 200, 0},
        {2, 6, 600, 100, 0},
        {0, 1, 300, 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page::GetDpiReductionMode(c.enable, c.colourMode, c.target, c.source), c.mode)
            << c.colourMode << " " << c.source << " to " << c.target;
}

TEST(PageReductions, SizesAndResolutions) {
    struct Case {
        uint32_t mode;
        int bits;
        int width, height;
        int32_t pelsPerMetre;
        int outWidth, outHeight;
        int32_t outPelsPerMetre;
    } cases[] = {
        {1, 8, 2592, 1200, 11811, 1720, 792, 7874},  // 2/3: 1728 → 1720, 800 → 792
        {1, 24, 2592, 1200, 11811, 1720, 792, 7874},
        {2, 8, 1704, 90, 11811, 560, 24, 3937},  // 1/3: 568 → 560
        {7, 8, 960, 96, 1000, 480, 48, 4724},    // whatever the input's resolution
        {10, 8, 960, 96, 1000, 792, 72, 3937},
        // The true-colour halving is sized as the other ratios: 800 → 792, 48 → 40.
        {3, 24, 1600, 96, 7874, 792, 40, 3937},
        {11, 24, 1606, 98, 23622, 800, 48, 11811},
    };
    for (const Case& c : cases) {
        const auto input = fixtures::UniformDib(uint32_t(c.width), uint32_t(c.height), 90, {c.bits, c.pelsPerMetre});
        imaging::WorkMemory out;
        ASSERT_EQ(c.bits == 8 ? compression::ReduceImgDpi(c.mode, input.data(), out)
                              : page::ReduceTrueColorImgDpi(c.mode, input.data(), out, 0),
                  1)
            << c.mode << " " << c.bits;
        const auto header = imaging::ReadDibHeader(out.get());
        EXPECT_EQ(header.width, c.outWidth) << c.mode << " " << c.bits;
        EXPECT_EQ(header.height, c.outHeight) << c.mode << " " << c.bits;
        EXPECT_EQ(header.xPelsPerMeter, c.outPelsPerMetre) << c.mode << " " << c.bits;
        EXPECT_EQ(header.yPelsPerMeter, c.outPelsPerMetre) << c.mode << " " << c.bits;
        EXPECT_EQ(header.imageSize, uint32_t(c.outWidth * c.outHeight * c.bits / 8)) << c.mode << " " << c.bits;
    }
    // Modes without a true-colour filter fail.
    const auto colour = fixtures::UniformDib(96, 96, 90, {24, 11811});
    for (uint32_t mode : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 14u}) {
        imaging::WorkMemory out;
        EXPECT_EQ(page::ReduceTrueColorImgDpi(mode, colour.data(), out, 0), 0) << mode;
        EXPECT_FALSE(out);
    }
}
