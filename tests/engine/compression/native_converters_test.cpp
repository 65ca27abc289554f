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

namespace {

using Convert = size_t (*)(int order, const BYTE* image, BmpImage& out, int offset, uint32_t dpi);
// The channel converters with the channel bound, as a table row takes them.
template <size_t (*Channel)(int, const BYTE*, BmpImage&, int, int, uint32_t), int Selector>
size_t WithChannel(int order, const BYTE* image, BmpImage& out, int offset, uint32_t dpi) {
    return Channel(order, image, out, offset, Selector, dpi);
}

// Byte x of every row is x (mod 256): where each output pixel was taken from.
std::vector<BYTE> ByColumn(int width, int height) {
    return NativeDib(width, height, [](int x, int) { return BYTE(x); });
}
// Every byte of row y is y: which rows each output row was taken from.
std::vector<BYTE> ByRow(int width, int height) {
    return NativeDib(width, height, [](int, int y) { return BYTE(y); });
}

std::vector<int> Bytes(const BmpImage& image, size_t from, size_t count) {
    const BYTE* pixels = PixelsOf(image) + from;
    return std::vector<int>(pixels, pixels + count);
}

}  // namespace

TEST(NativeConverters, DoublingAndLineFormsSizes) {
    struct Case {
        const char* name;
        Convert convert;
        int width, height, offset;
        int outWidth, outHeight;
        uint32_t imageSize;
    } cases[] = {
        // 600 dpi, three bytes a pixel: 108 groups of 16 pixels doubled; 107 with a phase of 1.
        {"true colour 600", NativeToTrueColorDib600Dpi, 5184, 4, 0, 3456, 4, 3456 * 3 * 4},
        {"true colour 600 phase 1", NativeToTrueColorDib600Dpi, 5184, 4, 1, 3424, 4, 3424 * 3 * 4},
        {"channel 600", WithChannel<NativeToChannelDib600Dpi, kChannelGreen>, 5184, 4, 0, 3456, 4, 3456 * 4},
        {"channel 600 phase 1", WithChannel<NativeToChannelDib600Dpi, kChannelGreen>, 5184, 4, 1, 3440, 4, 3440 * 4},
        // Lines: 144 of 150 rows (48 triples); the true-colour rows padded to 4 bytes.
        {"lines true colour", NativeLinesToTrueColorDib, 101, 150, 0, 101, 48, 304 * 48},
        {"lines true colour 600", NativeLinesToTrueColorDib600Dpi, 101, 150, 0, 101, 96, 304 * 96},
        // A height of whole groups leaves one out, so that a triple follows the last one used.
        {"lines true colour 600 whole", NativeLinesToTrueColorDib600Dpi, 100, 144, 0, 100, 64, 300 * 64},
        {"lines channel", WithChannel<NativeLinesToChannelDib, kChannelLuminance>, 101, 150, 0, 104, 48, 104 * 48},
        {"lines channel 600", WithChannel<NativeLinesToChannelDib600Dpi, kChannelRed>, 101, 150, 0, 104, 96, 104 * 96},
        {"lines channel 600 whole", WithChannel<NativeLinesToChannelDib600Dpi, kChannelRed>, 100, 144, 0, 100, 80,
         100 * 80},
    };
    for (const Case& c : cases) {
        const auto native = ByColumn(c.width, c.height);
        BmpImage out;
        const size_t size = c.convert(1, native.data(), out, c.offset, 600);
        ASSERT_GT(size, 0u) << c.name;
        const auto header = HeaderOf(out);
        EXPECT_EQ(header.width, c.outWidth) << c.name;
        EXPECT_EQ(header.height, c.outHeight) << c.name;
        EXPECT_EQ(header.imageSize, c.imageSize) << c.name;
        EXPECT_EQ(header.xPelsPerMeter, 23622) << c.name;
        EXPECT_EQ(size, 14 + 40 + imaging::PaletteSize(header.bitCount) + c.imageSize) << c.name;
        // Nothing to convert: no image, an offset past the data.
        BmpImage none;
        EXPECT_EQ(c.convert(1, nullptr, none, 0, 600), 0u) << c.name;
        EXPECT_EQ(c.convert(1, native.data(), none, 100000, 600), 0u) << c.name;
        EXPECT_FALSE(none);
    }
}

TEST(NativeConverters, SixHundredDpiPixelsAreFollowedByTheMeanWithTheNext) {
    // Pixel k of the 96 bytes is 3k, 3k + 1, 3k + 2; the last pixel has no neighbour in a
    // row of 96 bytes, one in a row of 100.
    BmpImage colour, reversed, wider;
    const auto native = ByColumn(96, 2), longer = ByColumn(100, 2);
    ASSERT_GT(NativeToTrueColorDib600Dpi(1, native.data(), colour, 0, 600), 0u);
    ASSERT_GT(NativeToTrueColorDib600Dpi(0, native.data(), reversed, 0, 600), 0u);
    ASSERT_GT(NativeToTrueColorDib600Dpi(1, longer.data(), wider, 0, 600), 0u);
    EXPECT_EQ(Bytes(colour, 0, 6), (std::vector<int>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(Bytes(reversed, 0, 6), (std::vector<int>{2, 1, 0, 3, 2, 1}));
    EXPECT_EQ(Bytes(colour, 62 * 3, 6), (std::vector<int>{93, 94, 95, 93, 94, 95}));
    EXPECT_EQ(Bytes(wider, 62 * 3, 6), (std::vector<int>{93, 94, 95, 94, 95, 96}));

    // Phase 1 of a 5184-byte row: 107 groups from byte 22.
    const auto wide = ByColumn(5184, 1);
    BmpImage phased;
    ASSERT_GT(NativeToTrueColorDib600Dpi(1, wide.data(), phased, 1, 600), 0u);
    EXPECT_EQ(Bytes(phased, 0, 3), (std::vector<int>{22, 23, 24}));

    struct Case {
        int order, channel;
        std::vector<int> first, last;
    } cases[] = {
        {1, kChannelGreen, {1, 2}, {94, 94}},
        {1, kChannelRed, {2, 3}, {95, 95}},
        {0, kChannelRed, {0, 1}, {93, 93}},
        {0, kChannelBlue, {2, 3}, {95, 95}},
        // Y(0, 1, 2 as blue, green, red) = 1.185; of the means 1, 2, 3: 2.185.
        {1, kChannelLuminance, {1, 2}, {94, 94}},
    };
    for (const Case& c : cases) {
        BmpImage grey;
        ASSERT_GT(NativeToChannelDib600Dpi(c.order, native.data(), grey, 0, c.channel, 600), 0u);
        EXPECT_EQ(Bytes(grey, 0, 2), c.first) << c.order << " " << c.channel;
        EXPECT_EQ(Bytes(grey, 62, 2), c.last) << c.order << " " << c.channel;
    }
}

TEST(NativeConverters, LineInterleavedTriplesAndTheirMeans) {
    // Byte values are row numbers. 150 rows from phase 0: 144 used from row 3 (centred); the
    // 600-dpi forms from the phase. Red is the first row of a triple, blue the second with
    // order 1, the third with order 0.
    const auto native = ByRow(16, 150);
    struct Case {
        const char* name;
        Convert convert;
        int order, offset;
        std::vector<int> row0, row1;
    } cases[] = {
        {"true colour", NativeLinesToTrueColorDib, 1, 0, {4, 5, 3}, {7, 8, 6}},
        {"true colour rear", NativeLinesToTrueColorDib, 0, 0, {5, 4, 3}, {8, 7, 6}},
        {"true colour phase 1", NativeLinesToTrueColorDib, 1, 1, {2, 3, 1}, {5, 6, 4}},
        {"true colour 600", NativeLinesToTrueColorDib600Dpi, 1, 0, {1, 2, 0}, {2, 3, 1}},
        {"true colour 600 phase 2", NativeLinesToTrueColorDib600Dpi, 0, 2, {4, 3, 2}, {5, 4, 3}},
        {"red", WithChannel<NativeLinesToChannelDib, kChannelRed>, 1, 0, {3}, {6}},
        {"green", WithChannel<NativeLinesToChannelDib, kChannelGreen>, 1, 0, {5}, {8}},
        {"green rear", WithChannel<NativeLinesToChannelDib, kChannelGreen>, 0, 0, {4}, {7}},
        {"luminance", WithChannel<NativeLinesToChannelDib, kChannelLuminance>, 1, 0, {4}, {7}},
        {"blue 600", WithChannel<NativeLinesToChannelDib600Dpi, kChannelBlue>, 1, 0, {4}, {5}},
        // 600 dpi luminance: Y of the means (4.5, 6.5, 5.5 truncated to 4, 6, 5 as red, green, blue).
        {"luminance 600", WithChannel<NativeLinesToChannelDib600Dpi, kChannelLuminance>, 1, 0, {4}, {5}},
    };
    for (const Case& c : cases) {
        BmpImage out;
        ASSERT_GT(c.convert(c.order, native.data(), out, c.offset, 300), 0u) << c.name;
        const auto header = HeaderOf(out);
        const size_t rowBytes = header.imageSize / uint32_t(header.height);
        EXPECT_EQ(Bytes(out, 0, c.row0.size()), c.row0) << c.name;
        EXPECT_EQ(Bytes(out, rowBytes, c.row1.size()), c.row1) << c.name;
        // Every column of a row is the same.
        EXPECT_EQ(Bytes(out, (header.width - 1) * c.row0.size(), c.row0.size()), c.row0) << c.name;
    }

    // 50 rows at 600 dpi: 16 triples from row 0; the last has none after it and stands for
    // its own mean.
    const auto shortPage = ByRow(8, 50);
    BmpImage doubled;
    ASSERT_GT(NativeLinesToTrueColorDib600Dpi(1, shortPage.data(), doubled, 0, 600), 0u);
    ASSERT_EQ(HeaderOf(doubled).height, 32);
    EXPECT_EQ(Bytes(doubled, 30 * 24, 3), (std::vector<int>{46, 47, 45}));
    EXPECT_EQ(Bytes(doubled, 31 * 24, 3), (std::vector<int>{46, 47, 45}));
}

// A side's colour goes through the line forms when its components are on successive rows, else
// the three-bytes-per-pixel forms; through the doubling forms at 600 dpi taken at half the line
// rate; in its side's channel order (front: blue, green, red triples; blue the second row of a
// line triple).
TEST(NativeConverters, TheSidesLayoutAndResolutionChooseTheConverter) {
    // Pixels: byte x of every row is x (96 bytes, 48 rows). Lines: every byte of row y is y
    // (16 bytes, 150 rows: 144 rows used, from row 3 at 300 dpi, from row 0 at 600).
    const auto pixels = ByColumn(96, 48), lines = ByRow(16, 150);
    constexpr int kTrueColour = -1;
    struct Case {
        const char* name;
        bool lineInterleaved;
        uint32_t dpi;
        int side, channel;
        int width, height;
        std::vector<int> row0, row1;  // the first bytes of the first two rows
        bool halfRateAt600 = true;
    } cases[] = {
        {"pixels front", false, 300, 1, kTrueColour, 32, 48, {0, 1, 2}, {0, 1, 2}},
        {"pixels rear", false, 300, 0, kTrueColour, 32, 48, {2, 1, 0}, {2, 1, 0}},
        {"pixels front 600", false, 600, 1, kTrueColour, 64, 48, {0, 1, 2, 1, 2, 3}, {0, 1, 2, 1, 2, 3}},
        {"pixels rear 600", false, 600, 0, kTrueColour, 64, 48, {2, 1, 0, 3, 2, 1}, {2, 1, 0, 3, 2, 1}},
        {"pixels 600 at the full line rate", false, 600, 1, kTrueColour, 32, 48, {0, 1, 2}, {0, 1, 2}, false},
        {"lines 600 at the full line rate", true, 600, 1, kTrueColour, 16, 48, {4, 5, 3}, {7, 8, 6}, false},
        {"pixels green", false, 300, 1, kChannelGreen, 32, 48, {1, 4}, {1, 4}},
        {"pixels red 600", false, 600, 1, kChannelRed, 64, 48, {2, 3, 5, 6}, {2, 3, 5, 6}},
        {"lines front", true, 300, 1, kTrueColour, 16, 48, {4, 5, 3}, {7, 8, 6}},
        {"lines rear", true, 300, 0, kTrueColour, 16, 48, {5, 4, 3}, {8, 7, 6}},
        {"lines front 600", true, 600, 1, kTrueColour, 16, 96, {1, 2, 0}, {2, 3, 1}},
        {"lines rear 600", true, 600, 0, kTrueColour, 16, 96, {2, 1, 0}, {3, 2, 1}},
        {"lines red", true, 300, 1, kChannelRed, 16, 48, {3, 3}, {6, 6}},
        // The channel forms centre their whole 8-triple groups at 600 dpi too: from row 3.
        {"lines green 600", true, 600, 1, kChannelGreen, 16, 96, {5, 5}, {6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NativeColourSide side{c.side, 0, c.dpi, {c.lineInterleaved, c.halfRateAt600}};
        const BYTE* image = (c.lineInterleaved ? lines : pixels).data();
        BmpImage out;
        const size_t size = c.channel == kTrueColour ? NativeToTrueColour(side, image, out)
                                                     : NativeToChannel(side, image, out, c.channel);
        ASSERT_GT(size, 0u);
        const auto header = HeaderOf(out);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.xPelsPerMeter, c.dpi == 600 ? 23622 : 11811);
        const size_t rowBytes = header.imageSize / uint32_t(header.height);
        EXPECT_EQ(Bytes(out, 0, c.row0.size()), c.row0);
        EXPECT_EQ(Bytes(out, rowBytes, c.row1.size()), c.row1);
    }
}
