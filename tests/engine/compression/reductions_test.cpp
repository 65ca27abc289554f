// Resolution reductions: the code table, result sizes, the samples each ratio keeps or
// averages, and the resolution written.
#include <gtest/gtest.h>

#include <vector>

#include "compression/Reductions.h"
#include "imaging/Dib.h"
#include "support/images/ImageFixtures.h"

using namespace compression;

namespace {

// Builds bitmaps at 23622 pixels per metre (600 dpi) whose pixels follow a fill function of
// position, reduces them, and checks header fields and chosen bytes against values worked out by
// hand. Because the fill is known, an output byte shows which input samples it came from. Each
// reduction writes into a WorkMemory that starts empty, and its header and pixels are read only
// after the call has returned 1.
template <typename Fill>
std::vector<BYTE> Dib(int width, int height, uint16_t bits, Fill fill) {
    return fixtures::FilledDib(uint32_t(width), uint32_t(height), fill, {bits, 23622});
}

// Skips the 40-byte header and the palette, whose size follows from the bit count. The pointer is
// into `dib` and lasts no longer than it does.
const BYTE* Pixels(const imaging::WorkMemory& dib) {
    return dib.get() + 40 + imaging::PaletteSize(imaging::ReadDibHeader(dib.get()).bitCount);
}

}  // namespace

// The code depends on the pair of resolutions, not on their ratio alone: 100/200 gives 3 but
// 300/600 gives 11. Code 0 means no reduction, as for equal resolutions, a zero request or modes 2
// and 6.
TEST(Reductions, CodeTable) {
    struct Case {
        uint32_t requested;
        int mode;
        uint32_t output, acquisition, code;
    } cases[] = {
        {1, 1, 100, 200, 3},  {1, 7, 200, 300, 1},  {1, 1, 100, 300, 2}, {1, 1, 300, 600, 11},
        {1, 1, 200, 600, 12}, {1, 1, 100, 600, 13}, {1, 1, 200, 200, 0}, {1, 1, 240, 300, 0},
        {0, 1, 100, 200, 0},  {1, 2, 100, 200, 0},  {1, 6, 100, 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetReductionCode(c.requested, c.mode, c.output, c.acquisition), c.code)
            << c.mode << " " << c.output << "/" << c.acquisition;
}

// Each side becomes the largest multiple of eight strictly below the scaled size, so even an exact
// 200 drops to 192. The resolution goes with the code, not the size: 3, 7 and 11 all give 144 x 56
// but write 3937, 4724 and 11811.
TEST(Reductions, SizesAndResolutionPerCode) {
    struct Case {
        uint32_t code;
        int width, height, outWidth, outHeight, outPels;
    } cases[] = {
        {1, 300, 120, 192, 72, 7874},                                 // 2/3: 200 → 192, 80 → 72
        {2, 300, 120, 96, 32, 3937},                                  // 1/3: 100 → 96, 40 → 32
        {3, 300, 120, 144, 56, 3937},                                 // halving: 150 → 144, 60 → 56
        {4, 300, 120, 232, 88, 9448},                                 // 4/5: 240 → 232, 96 → 88
        {5, 300, 120, 112, 40, 4724},                                 // 2/5
        {6, 300, 120, 248, 96, 7874},                                 // 5/6: 250 → 248, 100 → 96
        {7, 300, 120, 144, 56, 4724},  {8, 300, 120, 120, 48, 3937},  // 5/12: 125 → 120, 50 → 48
        {9, 300, 120, 176, 64, 4724},                                 // 3/5: 180 → 176, 72 → 64
        {10, 300, 120, 248, 96, 3937}, {11, 300, 120, 144, 56, 11811},
        {12, 300, 120, 96, 32, 7874},  {13, 300, 120, 48, 16, 23622 / 6},
    };
    const auto input = Dib(300, 120, 8, [](int, int) { return BYTE(77); });
    for (const Case& c : cases) {
        imaging::WorkMemory out;
        // Must stop the test on failure, since the header is read from `out` next.
        ASSERT_EQ(ReduceImgDpi(c.code, input.data(), out), 1) << c.code;
        const auto header = imaging::ReadDibHeader(out.get());
        EXPECT_EQ(header.width, c.outWidth) << c.code;
        EXPECT_EQ(header.height, c.outHeight) << c.code;
        EXPECT_EQ(header.xPelsPerMeter, c.outPels) << c.code;
        // Widths that are multiples of eight need no row padding at 8 bits, so the size is plain
        // width times height.
        EXPECT_EQ(header.imageSize, uint32_t(c.outWidth * c.outHeight));
        // A flat image stays flat, also at the last pixel.
        EXPECT_EQ(Pixels(out)[0], 77);
        EXPECT_EQ(Pixels(out)[size_t(c.outWidth) * c.outHeight - 1], 77) << c.code;
    }
}

// Doubling makes the mean of two neighbouring columns a whole number: columns 0 and 1 give (0 + 2)
// / 2 = 1.
TEST(Reductions, SamplesTaken) {
    // Twice the column index as the value: which columns each ratio keeps or averages.
    struct Case {
        uint32_t code;
        std::vector<BYTE> first;
    } cases[] = {
        {1, {0, 4, 6, 10, 12}},       // keeps columns 0, 2, 3, 5, 6
        {2, {2, 8, 14}},              // means of 0..2, 3..5, 6..8
        {3, {1, 5, 9}},               // means of 0-1, 2-3, 4-5
        {4, {1, 3, 5, 7, 11}},        // pairs from 0, 1, 2, 3, then 5
        {8, {1, 6, 11, 16, 21, 25}},  // 0-1, 2+4, 5-6, 7+9, 10-11, then 12-13
        {9, {1, 4, 7, 11, 14}},       // 0-1, 1+3, 3-4, then 5-6, 6+8
    };
    // Values wrap from column 128 on, but the expected bytes draw on columns 0 to 13 only. All
    // rows are alike, so the choice of rows does not show here.
    const auto input = Dib(240, 48, 8, [](int x, int) { return BYTE(2 * x); });
    for (const Case& c : cases) {
        imaging::WorkMemory out;
        ASSERT_EQ(ReduceImgDpi(c.code, input.data(), out), 1);
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(Pixels(out)[i], c.first[i]) << c.code << " at " << i;
    }
}

TEST(Reductions, TrueColourKeepsChannelsApart) {
    // Here x counts bytes, three to a pixel. Halving that mixed adjacent bytes would give (10 +
    // 100) / 2 = 55 instead of 10.
    const auto input = Dib(120, 96, 24, [](int x, int) { return BYTE(x % 3 == 0 ? 10 : x % 3 == 1 ? 100 : 200); });
    for (uint32_t code : {1u, 2u, 3u, 11u, 12u, 13u}) {
        imaging::WorkMemory out;
        ASSERT_EQ(ReduceTrueColorImgDpi(code, input.data(), out), 1) << code;
        EXPECT_EQ(imaging::ReadDibHeader(out.get()).bitCount, 24);
        EXPECT_EQ(Pixels(out)[0], 10);
        EXPECT_EQ(Pixels(out)[1], 100);
        EXPECT_EQ(Pixels(out)[5], 200);
    }
    imaging::WorkMemory out;
    EXPECT_EQ(ReduceTrueColorImgDpi(4, input.data(), out), 0);  // no colour form of 4/5
    EXPECT_EQ(ReduceImgDpi(3, input.data(), out), 0);           // a 24-bit image is not grey
    // Code 0 succeeds without producing an image, even for 24 bits, so a result of 1 does not
    // imply that `out` is filled.
    EXPECT_EQ(ReduceImgDpi(0, input.data(), out), 1);
    EXPECT_EQ(ReduceImgDpi(14, input.data(), out), 0);
    EXPECT_FALSE(out);
}

TEST(Reductions, HalvingMeansTwoByTwoBlocks) {
    const auto input = Dib(32, 16, 8, [](int x, int y) { return BYTE(x + 40 * y); });
    imaging::WorkMemory out;
    // Called directly, halving keeps the full 16 x 8 and halves the input's own resolution, unlike
    // code 3 above.
    ASSERT_EQ(ReduceDibDpi1of2(input.data(), out), 1);
    const auto header = imaging::ReadDibHeader(out.get());
    EXPECT_EQ(header.width, 16);
    EXPECT_EQ(header.height, 8);
    EXPECT_EQ(header.xPelsPerMeter, 11811);
    // Output column 3 of row 1 covers columns 6-7 of rows 2-3: 86 + 87 + 126 + 127 = 426, and 426
    // / 4 is cut to 106.
    EXPECT_EQ(Pixels(out)[1 * 16 + 3], BYTE((6 + 7 + 6 + 7 + 4 * 40 * 2 + 2 * 40) / 4));
}
