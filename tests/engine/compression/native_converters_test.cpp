// Native-image converters: sample order per side and mode, sizes, centring, row choice, and
// the realistic documents of the simulator in every colour mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compression/NativeConverters.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "imaging/Dib.h"
#include "support/images/ImageFixtures.h"

using namespace compression;

namespace {

// An 8-bit native DIB of `width` bytes x `height` rows whose byte (x, y) is fill(x, y).
template <typename Fill>
std::vector<BYTE> NativeDib(int width, int height, Fill fill) {
    return fixtures::FilledDib(uint32_t(width), uint32_t(height), fill);
}

imaging::BitmapInfoHeader HeaderOf(const BmpImage& image) { return imaging::ReadDibHeader(image.Dib()); }
const BYTE* PixelsOf(const BmpImage& image) {
    const auto header = HeaderOf(image);
    return image.Dib() + imaging::kDibHeaderSize + imaging::PaletteSize(header.bitCount);
}

// Groups of three bytes 10, 20, 30 in every row.
std::vector<BYTE> Groups(int width, int height) {
    return NativeDib(width, height, [](int x, int) { return BYTE(10 * (x % 3 + 1)); });
}

}  // namespace

TEST(NativeConverters, ChannelsFollowTheSide) {
    // Group bytes are 10, 20, 30: front blue, green, red; rear red, green, blue.
    struct Case {
        int side, channel;
        BYTE expected;
    } cases[] = {
        {1, kChannelRed, 30},
        {1, kChannelGreen, 20},
        {1, kChannelBlue, 10},
        {0, kChannelRed, 10},
        {0, kChannelGreen, 20},
        {0, kChannelBlue, 30},
        {1, kChannelLuminance, BYTE(0.587 * 20 + 0.299 * 30 + 0.114 * 10)},
        {0, kChannelLuminance, BYTE(0.587 * 20 + 0.299 * 10 + 0.114 * 30)},
    };
    const auto native = Groups(48, 16);
    for (const Case& c : cases) {
        BmpImage out;
        ASSERT_GT(NativeToChannelDib(c.side, native.data(), out, 0, c.channel, 200), 0u);
        EXPECT_EQ(HeaderOf(out).width, 16);
        EXPECT_EQ(PixelsOf(out)[5], c.expected) << c.side << " " << c.channel;
        BmpImage half;
        ASSERT_GT(NativeToChannelDibHalf(c.side, native.data(), half, 0, c.channel), 0u);
        EXPECT_EQ(HeaderOf(half).width, 8);
        EXPECT_EQ(PixelsOf(half)[3], c.expected);
    }
}

TEST(NativeConverters, TrueColourIsBlueGreenRedAndCentred) {
    // 60 bytes from offset 1: 48 used, the spare 12 split as two whole groups on the left.
    const auto native = NativeDib(61, 16, [](int x, int) { return BYTE(x); });
    for (int side : {1, 0}) {
        BmpImage out;
        const size_t size = NativeToTrueColorDib(side, native.data(), out, 1, 200);
        ASSERT_EQ(size, 14 + 40 + 48u * 16);
        const auto header = HeaderOf(out);
        EXPECT_EQ(header.width, 16);
        EXPECT_EQ(header.bitCount, 24);
        EXPECT_EQ(header.xPelsPerMeter, 7874);
        const BYTE* pixel = PixelsOf(out);  // the first group starts at byte 1 + 6 = 7
        if (side) {
            EXPECT_EQ(pixel[0], 7);
            EXPECT_EQ(pixel[2], 9);
        } else {
            EXPECT_EQ(pixel[0], 9);
            EXPECT_EQ(pixel[2], 7);
        }
    }
    BmpImage none;
    EXPECT_EQ(NativeToTrueColorDibAtDpi(1, native.data(), none, 1, 300), 0u);
    EXPECT_EQ(NativeToTrueColorDib(1, nullptr, none, 0, 200), 0u);
    EXPECT_EQ(NativeToTrueColorDib(1, native.data(), none, 200, 200), 0u);  // offset past the row
    EXPECT_FALSE(none);
}

TEST(NativeConverters, HalfFormsDropFourRowsAtEachEndUnlessTheHeightIsAMultipleOf16) {
    struct Case {
        int height, outRows, firstSourceRow;
    } cases[] = {{32, 16, 0}, {30, 11, 4}};
    for (const Case& c : cases) {
        const auto native = NativeDib(96, c.height, [](int, int y) { return BYTE(y * 2); });
        BmpImage out;
        ASSERT_GT(NativeToTrueColorDibHalf(1, native.data(), out, 0), 0u);
        EXPECT_EQ(HeaderOf(out).height, c.outRows);
        EXPECT_EQ(HeaderOf(out).width, 16);
        EXPECT_EQ(HeaderOf(out).xPelsPerMeter, 3937);
        EXPECT_EQ(PixelsOf(out)[0], BYTE((4 * c.firstSourceRow + 2) / 2));  // mean of rows r and r + 1
    }
}

TEST(NativeConverters, FastColourThreeSampleForms) {
    // Groups g0, g1, g2 = 10, 20, 30 (front infrared, white, white; rear white, white, infrared).
    struct Case {
        size_t (*convert)(int, const BYTE*, BmpImage&, int);
        int side, width, height, dpi;
        std::vector<BYTE> firstPixels;
    } cases[] = {
        {FastColorToGray300, 1, 48, 30, 300, {20, 30, 25}},
        {FastColorToGray300, 0, 48, 30, 300, {10, 20, 15}},
        {FastColorToGray200, 1, 32, 20, 200, {20, 30, 20}},
        {FastColorToGray100, 1, 16, 10, 100, {25, 25}},
        {FastColorToGray100, 0, 16, 10, 100, {15, 15}},
        {FastColorToGray100Pick, 1, 16, 10, 100, {10}},
        {FastColorToGray100Pick, 0, 16, 10, 100, {30}},
        {FastColorToGray200Smooth, 1, 32, 20, 200, {10, 10, 10}},
        {FastColorToGray200Smooth, 0, 32, 20, 200, {30, 30, 30}},
    };
    const auto native = Groups(48, 30);
    for (const Case& c : cases) {
        BmpImage out;
        ASSERT_GT(c.convert(c.side, native.data(), out, 0), 0u);
        EXPECT_EQ(HeaderOf(out).width, c.width);
        EXPECT_EQ(HeaderOf(out).height, c.height);
        EXPECT_EQ(HeaderOf(out).xPelsPerMeter, c.dpi * 3937 / 100);
        for (size_t i = 0; i < c.firstPixels.size(); ++i) EXPECT_EQ(PixelsOf(out)[i], c.firstPixels[i]) << i;
    }
}

TEST(NativeConverters, TwoOfThreeRowsAreKept) {
    const auto native = NativeDib(48, 9, [](int, int y) { return BYTE(y); });
    BmpImage out;
    ASSERT_GT(FastColorToGray200(1, native.data(), out, 0), 0u);
    const int width = HeaderOf(out).width;
    const BYTE expected[] = {0, 1, 3, 4, 6, 7};
    for (int row = 0; row < 6; ++row) EXPECT_EQ(PixelsOf(out)[row * width], expected[row]);
}

TEST(NativeConverters, RealisticChequeInEveryThreeByteMode) {
    // The document is bright paper on the dark track in every converted form.
    const auto cheque = documents::MakeCheque(codeline::Font::E13B, 7);
    struct Case {
        int mode;
        documents::Side side;
    } cases[] = {{6, documents::Side::Front},
                 {6, documents::Side::Rear},
                 {11, documents::Side::Front},
                 {8, documents::Side::Front},
                 {8, documents::Side::Rear}};
    for (const Case& c : cases) {
        const auto scan = documents::ScanSide(cheque, c.side, {200, c.mode, documents::kTrackFloorMm});
        const auto dib = documents::NativeScanToDib(scan, c.side);
        const int side = c.side == documents::Side::Front ? 1 : 0;
        BmpImage out;
        const size_t size = c.mode == 6    ? NativeToChannelDib(side, dib.data(), out, 0, kChannelGreen, 200)
                            : c.mode == 11 ? NativeToGrayMeanDib(side, dib.data(), out, 200)
                                           : FastColorToGray200(side, dib.data(), out, 0);
        ASSERT_GT(size, 0u) << c.mode;
        const auto header = HeaderOf(out);
        EXPECT_EQ(header.width % 8, 0);
        const BYTE* pixels = PixelsOf(out);
        const BYTE middle = pixels[size_t(header.height / 3) * header.width + header.width / 2];
        const BYTE track = pixels[size_t(header.height - 2) * header.width + 2];
        EXPECT_GT(middle, 120) << c.mode;
        EXPECT_LT(track, 60) << c.mode;
    }
}
