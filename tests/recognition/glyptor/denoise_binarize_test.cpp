// Smoothing and binarisation of the code-line band.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "GlyptorTestImages.h"
#include "glyptor/Binarize.h"
#include "glyptor/DeNoise.h"

using glyptor_test::TestImage;

namespace {

CGlyptorLogger g_log;

}  // namespace

TEST(GlyptorDeNoise, FilterTable) {
    struct Case {
        const char* name;
        int type;
        uint8_t centre, neighbours;
        uint8_t expectedCentre;
    };
    const Case cases[] = {
        {"mean of nine", 0, 0, 90, 80},
        {"median removes a speck", 1, 0, 200, 200},
        {"thresholded blur keeps a pixel unlike all neighbours", 2, 100, 200, 100},
        {"thresholded blur averages close neighbours", 2, 100, 108, 107},
        {"unknown type does nothing", 7, 0, 200, 42},
    };
    for (const Case& c : cases) {
        TestImage in(5, 5, c.neighbours), out(5, 5, 42);
        in.at(2, 2) = c.centre;
        EXPECT_EQ(CDeNoise().RemoveNoise(c.type, in.rec(), out.rec(), g_log), Glyptor_SUCCESS) << c.name;
        EXPECT_EQ(out.at(2, 2), c.expectedCentre) << c.name;
    }
}

TEST(GlyptorDeNoise, MeanAndBlurLeaveTheBorderOfTheOutput) {
    for (int type : {0, 2}) {
        TestImage in(4, 6, 100), out(4, 6, 7);
        ASSERT_EQ(CDeNoise().RemoveNoise(type, in.rec(), out.rec(), g_log), Glyptor_SUCCESS);
        for (uint32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(out.at(0, x), 7) << type;
            EXPECT_EQ(out.at(3, x), 7) << type;
        }
        EXPECT_EQ(out.at(1, 0), 7) << type;
        EXPECT_EQ(out.at(2, 5), 7) << type;
        EXPECT_EQ(out.at(1, 1), 100) << type;
    }
    TestImage small(3, 3), large(5, 5);
    EXPECT_EQ(CDeNoise().RemoveNoise(0, large.rec(), small.rec(), g_log), Glyptor_FAILURE) << "output too small";
    EXPECT_EQ(CDeNoise().RemoveNoise(1, nullptr, small.rec(), g_log), Glyptor_FAILURE);
}

TEST(GlyptorBinarize, LocalAdaptiveTiles) {
    // A 20-row region from row 10 of a 40 x 60 band: three tiles of 20 x 20.
    TestImage in(40, 60, 90), out(40, 60);
    // Tile 0: mean about 200, deviation about 64 (230 pixels of 255, 168 of 125, one each
    // of 159 and 161): threshold 160.
    int n = 0;
    for (uint32_t y = 10; y < 30; ++y)
        for (uint32_t x = 0; x < 20; ++x, ++n) in.at(y, x) = n < 230 ? 255 : n < 398 ? 125 : n == 398 ? 159 : 161;
    // Tile 1 all one value: kept as it is. Tile 2: dark ink on light paper.
    for (uint32_t y = 10; y < 30; ++y)
        for (uint32_t x = 20; x < 40; ++x) in.at(y, x) = 137;
    for (uint32_t y = 10; y < 30; ++y)
        for (uint32_t x = 40; x < 60; ++x) in.at(y, x) = x % 5 == 0 ? 30 : 220;
    ASSERT_EQ(CBinarize().Binarize(0, in.rec(), {0, 10, 20, 60}, 0.4f, out.rec(), g_log), Glyptor_SUCCESS);
    n = 0;
    for (uint32_t y = 10; y < 30; ++y)
        for (uint32_t x = 0; x < 20; ++x, ++n) {
            const uint8_t expected = n < 230 ? 255 : n < 398 ? 0 : n == 398 ? 0 : 255;
            ASSERT_EQ(out.at(y, x), expected) << n;
        }
    EXPECT_EQ(out.at(15, 25), 137) << "a tile of one value is kept";
    EXPECT_EQ(out.at(15, 45), 0);
    EXPECT_EQ(out.at(15, 46), 255);
    EXPECT_EQ(out.at(5, 45), 90) << "rows outside the region keep their grey";
    EXPECT_EQ(out.at(35, 5), 90);
    EXPECT_EQ(CBinarize().Binarize(0, in.rec(), {0, 30, 20, 60}, 0.4f, out.rec(), g_log), Glyptor_FAILURE)
        << "region below the image";
}

TEST(GlyptorBinarize, LastTileIsPaddedWithBlack) {
    // 50 columns in 20-column tiles: the third tile has 10 image columns and 10 of padding,
    // which pull its mean down; the image keeps its width.
    TestImage in(20, 50, 200), out(20, 50);
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 50; ++x) in.at(y, x) = x % 2 ? 210 : 190;
    ASSERT_EQ(CBinarize().Binarize(0, in.rec(), {0, 0, 20, 50}, 0.4f, out.rec(), g_log), Glyptor_SUCCESS);
    EXPECT_EQ(out.rec()->width, 50u);
    EXPECT_EQ(out.at(3, 44), 255) << "190 is above the padded tile's low threshold";
    EXPECT_EQ(out.at(3, 4), 255) << "in a tile of 190 and 210 (deviation 10) both are above the threshold";
}

TEST(GlyptorBinarize, OtsuInsideTheRegionOnly) {
    TestImage in(30, 30, 128), out(30, 30);
    for (uint32_t y = 10; y < 20; ++y)
        for (uint32_t x = 0; x < 30; ++x) in.at(y, x) = x < 15 ? 40 : 210;
    ASSERT_EQ(CBinarize().Binarize(1, in.rec(), {0, 10, 10, 30}, 0, out.rec(), g_log), Glyptor_SUCCESS);
    EXPECT_EQ(out.at(12, 3), 0);
    EXPECT_EQ(out.at(12, 20), 255);
    EXPECT_EQ(out.at(2, 3), 128);
    EXPECT_EQ(out.at(25, 20), 128);
    // A region that does not fit the image thresholds all of it.
    ASSERT_EQ(CBinarize().Binarize(1, in.rec(), {0, 10, 31, 30}, 0, out.rec(), g_log), Glyptor_SUCCESS);
    EXPECT_EQ(out.at(2, 3), 255) << "the grey rows are thresholded too (above the 40 | 128 split)";
}
