// Fast-colour and two-channel conversions, the grey JPEG wrappers, and the small DIB
// operations (crop, paste, DIB from columns).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "imaging/ColourConversions.h"
#include "imaging/DibOperations.h"
#include "imaging/JpegWriters.h"
#include "platform/virtual_memory.h"

namespace {

// Each test builds an 8-bit scan in memory, runs one conversion on it and compares the result byte
// by byte with values worked out from the samples or from a second conversion. Conversions leave
// their image in a WorkMemory owned by the caller, while the JPEG wrappers hand back a raw pointer
// that an Image must take over so that its pages are released with VirtualFree. Reduced images are
// checked against the full-size output of the same scan and phase, so those tests depend on the
// full-size path being right. The DIB operations work on inclusive rectangles whose rows count
// upward from the start of pixel memory.
struct Region {
    void operator()(BYTE* p) const { EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE)); }
};
using Image = std::unique_ptr<BYTE, Region>;

// Skips the 40-byte header and 256 palette entries of 4 bytes. It fits 8-bit images only: the
// 24-bit results have no palette, so their pixels are read from offset 40 directly.
const BYTE* Pixels8(const BYTE* dib) { return dib + 40 + 1024; }

// Table luminance of a grey pixel v, (trunc(0.299 x 4096 v) + ...) >> 12.
int TableLuminance(int v) { return (int(0.299 * 4096 * v) + int(0.587 * 4096 * v) + int(0.114 * 4096 * v)) >> 12; }

TEST(FastColour, UniformScanGivesSampleAndTableLuminance) {
    const uint32_t width = 16, height = 4;
    // The values cover both outcomes of the truncation in TableLuminance. For 100 the three terms
    // are 122470, 240435 and 46694, one short of 409600 together, so the shift gives 99. For 125
    // the products are whole numbers and their sum shifts back to exactly 125.
    for (int v : {0, 1, 100, 125, 200, 250, 255}) {
        for (int phase : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "v " << v << " phase " << phase);
            const auto scan = fixtures::MakeDib(std::vector<uint8_t>(width * height, uint8_t(v)), width, height, 8);
            imaging::WorkMemory greyMemory;
            ASSERT_EQ(FastColorToGrayDib(scan.data(), greyMemory, 200, phase), int(40 + 1024 + width * height));
            BYTE* grey = greyMemory.get();
            imaging::WorkMemory colourMemory;
            ASSERT_EQ(FastColorToRgb24(scan.data(), colourMemory, phase), int(width * height * 3));
            BYTE* colour = colourMemory.get();
            EXPECT_EQ(fixtures::InfoOf(colour).bitCount, 24);
            EXPECT_EQ(fixtures::InfoOf(colour).imageSize, width * height * 3);
            const int expectedTable = v == 0 || v == 125 || v == 250 ? v : v - 1;
            EXPECT_EQ(TableLuminance(v), expectedTable);
            for (uint32_t x = 0; x < width; ++x) {
                // Green sits where phase plus column is even, so phase 0 has it in columns 0, 2, 4
                // and phase 1 in columns 1, 3, 5. Those columns must keep the sample itself,
                // without the loss of the table.
                const bool green = ((phase + x) & 1) == 0;
                const bool edge = x < 3 || x >= width - 3;  // red and blue there take their green estimate
                const int expected = green || edge ? v : expectedTable;
                EXPECT_EQ(Pixels8(grey)[width + x], expected) << x;
                // Offset width + x picks the second memory row. A 24-bit row takes 16 x 3 = 48
                // bytes, already a multiple of four, so no padding enters the address.
                const BYTE* pixel = colour + 40 + (width + x) * 3;
                EXPECT_EQ(pixel[0], expected) << x;
                EXPECT_EQ(pixel[1], expected) << x;
                EXPECT_EQ(pixel[2], expected) << x;
            }
        }
    }
}

// Columns of constant red, green and blue laid out in each phase's cycle reconstruct to that
// colour at the red and blue columns inside the row (apart from the YCbCr round trip's
// truncation); green columns and the edge columns keep its hue with the green luminance.
TEST(FastColour, PhaseGivesTheColourOfTheFirstColumn) {
    const uint32_t width = 20, height = 2;
    const int colours[4] = {90, 210, 90, 30};  // green, red, green, blue by cycle position
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        std::vector<uint8_t> samples(width * height);
        // The cycle position depends on the column alone, which makes every row identical. Phase
        // 1, for instance, starts the row with 210, 90, 30, 90.
        for (uint32_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(colours[(phase + i % width) & 3]);
        const auto scan = fixtures::MakeDib(samples, width, height, 8);
        imaging::WorkMemory colourMemory;
        ASSERT_GT(FastColorToRgb24(scan.data(), colourMemory, phase), 0);
        BYTE* colour = colourMemory.get();
        for (uint32_t x = 0; x < width; ++x) {
            const BYTE* pixel = colour + 40 + x * 3;
            // At green and edge columns only the order red > green > blue is required, since the
            // exact values there depend on the luminance that was used. The bytes of a pixel lie
            // in the order blue, green, red.
            if (((phase + x) & 1) == 0 || x < 3 || x >= width - 3) {
                EXPECT_GT(pixel[2], pixel[1]) << x;
                EXPECT_GT(pixel[1], pixel[0]) << x;
                continue;
            }
            EXPECT_NEAR(pixel[0], 30, 3) << x;
            EXPECT_NEAR(pixel[1], 90, 3) << x;
            EXPECT_NEAR(pixel[2], 210, 3) << x;
        }
    }
}

TEST(FastColour, HundredDpiHalvesAndTakesFourRowsOffAnOddHalf) {
    struct Case {
        uint32_t width, height, headerHeight;
    };
    // Halving 40 rows gives 20, which is not a multiple of 8, so the header says 16; 32 rows give
    // 16 and stay. The last case has odd sizes: 33 x 18 becomes 16 x 9, the last column is dropped
    // and the header says 5.
    for (const Case& c : {Case{40, 40, 16}, Case{40, 32, 16}, Case{33, 18, 5}}) {
        SCOPED_TRACE(c.height);
        const auto scan = fixtures::MakeDib(fixtures::MakeScene(c.width, c.height, 1), c.width, c.height, 8);
        imaging::WorkMemory fullMemory;
        ASSERT_GT(FastColorToGrayDib(scan.data(), fullMemory, 200, 2), 0);
        BYTE* full = fullMemory.get();
        imaging::WorkMemory halfMemory;
        const uint32_t w = c.width / 2, h = c.height / 2;
        // The returned size counts all h rows even where the header names four fewer. For 33 x 18
        // it is 40 + 1024 + 16 x 9 = 1208.
        ASSERT_EQ(FastColorToGrayDib(scan.data(), halfMemory, 100, 2), int(40 + 1024 + w * h));
        BYTE* half = halfMemory.get();
        const auto info = fixtures::InfoOf(half);
        EXPECT_EQ(uint32_t(info.width), w);
        EXPECT_EQ(uint32_t(info.height), c.headerHeight);
        EXPECT_EQ(info.imageSize, w * h);
        // Runs over all h rows, so the rows that the header height leaves out must hold proper
        // averages as well.
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i) {
                // Rows of the full image follow each other at exactly c.width bytes, 33 in the
                // last case, with no rounding up to four. An aligned row length here would compare
                // the wrong pixels.
                const BYTE* p = Pixels8(full) + 2 * j * c.width + 2 * i;
                // Each half-size pixel is the truncated mean of a 2 x 2 block: 10, 11, 12 and 14
                // add up to 47 and give 11.
                ASSERT_EQ(Pixels8(half)[j * w + i], (p[0] + p[1] + p[c.width] + p[c.width + 1]) >> 2);
            }
    }
}

TEST(FastColour, HalfColourDropsMarginsAndWeightsThePixels) {
    struct Case {
        uint32_t width, height, marginX, marginY;
    };
    // Both cases must end at 16 x 8. The first loses 4 pixels on every side, (40 - 8) / 2 by (24 -
    // 8) / 2, and the second is halved without margins.
    for (const Case& c : {Case{40, 24, 4, 4}, Case{32, 16, 0, 0}}) {
        const auto scan = fixtures::MakeDib(fixtures::MakeScene(c.width, c.height, 1), c.width, c.height, 8);
        imaging::WorkMemory fullMemory;
        ASSERT_GT(FastColorToRgb24(scan.data(), fullMemory, 1), 0);
        BYTE* full = fullMemory.get();
        imaging::WorkMemory halfMemory;
        const uint32_t w = (c.width - 2 * c.marginX) / 2, h = (c.height - 2 * c.marginY) / 2;
        ASSERT_EQ(FastColorToHalfRgb24(scan.data(), halfMemory, 1), int(w * h * 3));
        BYTE* half = halfMemory.get();
        const auto info = fixtures::InfoOf(half);
        EXPECT_EQ(uint32_t(info.width), w);
        EXPECT_EQ(uint32_t(info.height), h);
        // 3937 pixels per metre is 100 dots per inch.
        EXPECT_EQ(info.xPelsPerMeter, 3937);
        auto at = [&](uint32_t x, uint32_t r, int channel) { return int(full[40 + (r * c.width + x) * 3 + channel]); };
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i)
                for (int ch = 0; ch < 3; ++ch) {
                    const uint32_t x = c.marginX + 2 * i, r = c.marginY + 2 * j;
                    // The block's first pixel counts twice and the one at (x, r + 1) is left out,
                    // so this is not the plain mean used for grey. With 100 at (x, r), 60 beside
                    // it and 80 at (x + 1, r + 1) the result is (200 + 60 + 80) >> 2 = 85.
                    ASSERT_EQ(half[40 + (j * w + i) * 3 + ch],
                              (2 * at(x, r, ch) + at(x + 1, r, ch) + at(x + 1, r + 1, ch)) >> 2);
                }
    }
}

TEST(FastColour, GreyJpegDirectEqualsTheConvertedImagesStream) {
    // Width 37 and height 29 are not multiples of the 8-pixel JPEG block, so the two paths must
    // also agree on partly filled blocks; 64 gives whole blocks across.
    for (uint32_t width : {37u, 64u}) {
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(testing::Message() << width << " phase " << phase);
            const auto scan = fixtures::MakeDib(fixtures::MakeScene(width, 29, 1, phase + 1), width, 29, 8);
            BYTE* viaImage = nullptr;
            const int length = FastColorToGrayJpeg(scan.data(), 60, &viaImage, 200, phase);
            ASSERT_GT(length, 0);
            // Takes ownership before the next ASSERT, which would leave the test body on failure
            // and otherwise lose the pages.
            const Image a(viaImage);
            BYTE* direct = nullptr;
            ASSERT_EQ(FastColorToGrayJpegDirect(scan.data(), 60, &direct, 200, phase), length);
            const Image b(direct);
            // The ASSERT above already proved the lengths equal, so one length serves both
            // streams.
            EXPECT_EQ(0, std::memcmp(viaImage, direct, size_t(length)));
        }
    }
    // The two wrappers report a missing scan with different codes, so callers can't share one
    // check for a particular value.
    BYTE* out = nullptr;
    EXPECT_EQ(FastColorToGrayJpeg(nullptr, 60, &out, 200, 0), -1);
    EXPECT_EQ(FastColorToGrayJpegDirect(nullptr, 0, &out, 200, 0), -2);
}

// Channel A in the even columns, channel B in the odd ones.
std::vector<uint8_t> TwoChannelScan(uint32_t width, uint32_t height) {
    std::vector<uint8_t> samples(size_t(width) * height);
    // Channel A stays within 0..199 and changes along the row, while B stays within 244..250 and
    // is constant along it. The ranges don't overlap, so a sample taken from the wrong channel
    // shows at once: row 1 begins 1, 249, 3, 249.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) samples[y * width + x] = uint8_t(x % 2 == 0 ? (x + y) % 200 : 250 - y % 7);
    return samples;
}

TEST(TwoChannel, PhaseBitChoosesTheColumns) {
    const uint32_t width = 9, height = 3;
    const auto samples = TwoChannelScan(width, height);
    const auto scan = fixtures::MakeDib(samples, width, height, 8);
    struct Case {
        bool even;
        int phaseBit;
        uint32_t wantedParity;
    };
    // The even and odd splits pick opposite columns for the same bit. The last case passes 3 and
    // expects the same columns as 1.
    for (const Case& c : {Case{true, 1, 0}, Case{true, 0, 1}, Case{false, 1, 1}, Case{false, 0, 0}, Case{true, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << c.even << " bit " << c.phaseBit);
        imaging::WorkMemory outMemory;
        const int result = c.even ? SplitTwoChannelEven(scan.data(), outMemory, c.phaseBit, 200)
                                  : SplitTwoChannelOdd(scan.data(), outMemory, c.phaseBit, 200);
        ASSERT_EQ(result, int(width * height));
        BYTE* out = outMemory.get();
        for (uint32_t y = 0; y < height; ++y) {
            // The samples are listed top row first but the DIB stores the bottom row first, so
            // memory row 0 is sample row 2.
            const uint8_t* in = &samples[(height - 1 - y) * width];  // memory row y
            const BYTE* row = Pixels8(out) + y * width;
            for (uint32_t x = 0; x < width; ++x) {
                int expected = in[x];
                // Columns of the other channel are filled with the truncated mean of their two
                // neighbours, or with the single neighbour at an end of the row. Width 9 makes
                // both ends need this when the odd columns are wanted: column 0 copies column 1
                // and column 8 copies column 7.
                if (x % 2 != c.wantedParity) {
                    const bool left = x > 0, right = x + 1 < width;
                    expected = left && right ? (in[x - 1] + in[x + 1]) >> 1 : left ? in[x - 1] : in[x + 1];
                }
                EXPECT_EQ(row[x], expected) << x;
            }
        }
    }
}

TEST(TwoChannel, HundredDpiHalvesWithItsResolution) {
    const auto scan = fixtures::MakeDib(TwoChannelScan(1000, 600), 1000, 600, 8);
    imaging::WorkMemory outMemory;
    ASSERT_EQ(SplitTwoChannelEven(scan.data(), outMemory, 1, 100), 500 * 300);
    BYTE* out = outMemory.get();
    const auto info = fixtures::InfoOf(out);
    EXPECT_EQ(info.width, 500);
    EXPECT_EQ(info.height, 300);
    EXPECT_EQ(info.xPelsPerMeter, 3937);
    const BYTE* source = Pixels8(scan.data());
    // At half size the result is the plain sample from every second row and column, not a mean.
    // The chosen positions include the first and last of each direction; the last reads source row
    // 598, column 998.
    for (uint32_t y : {0u, 1u, 299u})
        for (uint32_t x : {0u, 7u, 499u}) EXPECT_EQ(Pixels8(out)[y * 500 + x], source[2 * y * 1000 + 2 * x]);

    // The JPEG wrapper codes the same channel, 4 rows shorter since 300 is not a multiple of 8.
    BYTE* stream = nullptr;
    const int length = TwoChannelToGrayJpeg(scan.data(), &stream, 75, 1, 100);
    ASSERT_GT(length, 0);
    const Image jpeg(stream);
    const auto decoded = fixtures::DecodeJpeg(stream, size_t(length));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 500u);
    EXPECT_EQ(decoded.height, 296u);
    EXPECT_EQ(decoded.densityX, 100);
    EXPECT_EQ(TwoChannelToGrayJpeg(nullptr, &stream, 75, 1, 100), -1);
}

TEST(DibOperations, CropCutsTheRectangleInMemoryRows) {
    const uint32_t width = 30, height = 20;
    const auto dib = fixtures::MakeDib(fixtures::MakeNoise(width * height), width, height, 8);
    imaging::WorkMemory outMemory;
    // Arguments run left, top, right, bottom, all inclusive, with top the larger row number.
    // Columns 10..19 and rows 5..14 make 10 x 10, and the result counts header and palette too.
    ASSERT_EQ(CropDib8(dib.data(), outMemory, 10, 14, 19, 5), 40 + 1024 + 100);
    BYTE* out = outMemory.get();
    EXPECT_EQ(fixtures::InfoOf(out).width, 10);
    EXPECT_EQ(fixtures::InfoOf(out).height, 10);
    EXPECT_EQ(fixtures::InfoOf(out).imageSize, 100u);
    // Byte 1 of each 4-byte palette entry is green, so this checks for a grey ramp through one
    // component.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[40 + 4 * i + 1], i);
    for (uint32_t y = 0; y < 10; ++y)
        EXPECT_EQ(0, std::memcmp(Pixels8(out) + y * 10, Pixels8(dib.data()) + (5 + y) * width + 10, 10)) << y;

    // Pasting it back into a blank image of the same size puts the same bytes there.
    auto blank = fixtures::MakeDib(std::vector<uint8_t>(width * height, 0), width, height, 8);
    // Unlike the crop, the paste returns only the number of pixels, 100. Its source must have the
    // rectangle's size, which the cropped image has.
    ASSERT_EQ(PasteDib8(out, blank.data(), 10, 14, 19, 5), 100);
    for (uint32_t y = 5; y <= 14; ++y)
        EXPECT_EQ(0, std::memcmp(Pixels8(blank.data()) + y * width + 10, Pixels8(dib.data()) + y * width + 10, 10));
    // Row 4 lies just below the rectangle and must not have been touched.
    EXPECT_EQ(Pixels8(blank.data())[4 * width + 10], 0);
}

TEST(DibOperations, RectanglesAreCheckedAgainstTheImage) {
    const auto dib = fixtures::MakeDib(fixtures::MakeNoise(30 * 20), 30, 20, 8);
    const auto small = fixtures::MakeDib(fixtures::MakeNoise(100), 10, 10, 8);
    auto target = fixtures::MakeDib(fixtures::MakeNoise(30 * 20), 30, 20, 8);
    struct Case {
        int32_t left, top, right, bottom;
        int crop, paste;
    };
    // A rectangle reaching outside the image gives -9, and one with its edges reversed gives -5.
    // The four outside cases are all 10 x 10 like the paste source, so a size mismatch can't be
    // what rejects them. In the last case the crop succeeds but the paste fails, because it also
    // compares sizes.
    const Case cases[] = {
        {20, 19, 29, 10, 40 + 1024 + 100, 100},  // the top right corner, still inside
        {21, 19, 30, 10, -9, -9},                // one column past the right edge
        {-1, 9, 8, 0, -9, -9},                   // left of the image
        {0, 20, 9, 11, -9, -9},                  // above the top row
        {0, 8, 9, -1, -9, -9},                   // below the first row
        {5, 9, 4, 0, -5, -5},                    // right before left
        {0, 3, 9, 4, -5, -5},                    // top below bottom
        {0, 9, 8, 0, 40 + 1024 + 90, -5},        // one column narrower than the source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        imaging::WorkMemory out;
        EXPECT_EQ(CropDib8(dib.data(), out, c.left, c.top, c.right, c.bottom), c.crop);
        EXPECT_EQ(PasteDib8(small.data(), target.data(), c.left, c.top, c.right, c.bottom), c.paste);
    }
    imaging::WorkMemory out;
    EXPECT_EQ(CropDib8(nullptr, out, 0, 1, 1, 0), -1);
    EXPECT_EQ(PasteDib8(nullptr, target.data(), 0, 9, 9, 0), -1);
}

TEST(DibOperations, DibFromColumns) {
    const uint32_t columns = 6, samples = 3;  // the width rounds down to 4
    std::vector<BYTE> input(columns * samples);
    for (size_t i = 0; i < input.size(); ++i) input[i] = BYTE(i);
    for (BOOL flip : {FALSE, TRUE}) {
        // The buffer is exactly as large as the result, with 4 columns and not 6. The fill 0xCC is
        // above the largest input value, 17, so a pixel left unwritten fails the comparison.
        std::vector<BYTE> dib(40 + 1024 + 4 * samples, 0xCC);
        ASSERT_EQ(BuildGrayDibFromColumns(input.data(), dib.data(), flip, columns, samples, 8), 1);
        const auto info = fixtures::InfoOf(dib.data());
        EXPECT_EQ(info.width, 4);
        EXPECT_EQ(info.height, 3);
        EXPECT_EQ(info.imageSize, 12u);
        // Input runs column by column, output row by row. Input[5], column 1 and sample 2, lands
        // at pixel 2 x 4 + 1 = 9, or at 10 when flipped. The flip mirrors the four kept columns,
        // so columns 4 and 5 are dropped either way.
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = 0; j < samples; ++j)
                EXPECT_EQ(dib[40 + 1024 + j * 4 + (flip ? 3 - i : i)], input[i * samples + j]);
    }
    // There is room for header and palette only, so both calls have to return before writing
    // pixels.
    std::vector<BYTE> dib(40 + 1024);
    EXPECT_EQ(BuildGrayDibFromColumns(nullptr, dib.data(), FALSE, 4, 1, 8), 0);
    EXPECT_EQ(BuildGrayDibFromColumns(input.data(), nullptr, FALSE, 4, 1, 8), 0);
}

}  // namespace
