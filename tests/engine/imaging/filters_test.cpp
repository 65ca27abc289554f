// Filters and geometry: rotations, tone tables, smoothing, anticopy, streaks, UV
// post-processing, scan regions, mosaic and line-pair scans, on small fixtures whose results
// are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "imaging/ColourTables.h"
#include "imaging/ImageError.h"
#include "imaging/ImageGeometry.h"
#include "imaging/ScanLayouts.h"
#include "imaging/SmoothingFilters.h"
#include "imaging/ToneFilters.h"
#include "platform/virtual_memory.h"

namespace {

// The tests here build small device-independent bitmaps in memory, run one imaging function on
// them and compare the resulting bytes with values worked out by hand or pinned. Dib and Flat make
// the input from rows listed top to bottom, and Pixels turns the bottom-up result back into that
// order, so most expectations can be written as the picture is seen. Some tests index the bitmap
// directly and then count rows from the bottom. Success is reported in three ways: 0 or -1 from
// functions that change a bitmap in place, 1 or 0 from SmoothImage, ReduceGrayLevels and
// BuildDibFromScanRegion, and a byte count or a negative code from the demosaic and line-pair
// functions. Where a message is checked, LastError reads it straight after the failing call.
constexpr size_t kGreyPixels = 1064;

using Image = std::vector<uint8_t>;

// An 8-bit (or 24- / 32-bit) DIB of rows given top to bottom.
Image Dib(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height, int bitCount = 8) {
    // MakeDib serves the 8- and 24-bit cases. A 32-bit bitmap is put together below from a
    // borrowed 24-bit header.
    if (bitCount != 32) return fixtures::MakeDib(rows, width, height, bitCount);
    Image dib(40 + rows.size());
    // The header is made for no pixels and a height of 0, so only its 40 bytes are of use; height
    // and bit count are then overwritten at offsets 8 and 14, and the other fields stay as MakeDib
    // wrote them.
    const auto header = fixtures::MakeDib({}, width, 0, 24);
    std::memcpy(dib.data(), header.data(), 40);
    const int32_t h = int32_t(height);
    const uint16_t bits = 32;
    std::memcpy(&dib[8], &h, 4);
    std::memcpy(&dib[14], &bits, 2);
    const size_t row = size_t(width) * 4;
    // The rows come top to bottom but are stored bottom-up, so row 0 lands last. Rows of 4-byte
    // pixels are always a multiple of 4 bytes long and need no padding.
    for (uint32_t y = 0; y < height; ++y) std::memcpy(&dib[40 + (height - 1 - y) * row], &rows[y * row], row);
    return dib;
}
Image Flat(uint32_t width, uint32_t height, uint8_t value, int channels = 1) {
    // The bit count follows from the channels: 1 gives 8 bits, 3 gives 24 and 4 gives 32.
    return Dib(std::vector<uint8_t>(size_t(width) * height * channels, value), width, height, 8 * channels);
}
// An 8-bit bitmap has 256 palette entries of 4 bytes after its 40-byte header, 40 + 1024 = 1064.
// Other depths used with this helper have no palette, so their pixels start at 40.
size_t PixelOffset(int bitCount) { return bitCount == 8 ? kGreyPixels : 40; }
// The pixels of a DIB top to bottom.
std::vector<uint8_t> Pixels(const Image& dib) {
    const auto info = fixtures::InfoOf(dib.data());
    // Rows are taken as packed, width times bytes per pixel, with no rounding up to 4 bytes. A
    // fixture of width 3 therefore has rows of 3 bytes, and a bitmap with padded rows must not be
    // read through this function.
    const size_t row = size_t(info.width) * info.bitCount / 8;
    std::vector<uint8_t> out(row * info.height);
    for (int y = 0; y < info.height; ++y)
        std::memcpy(&out[y * row], &dib[PixelOffset(info.bitCount) + (info.height - 1 - y) * row], row);
    return out;
}
// A std::string must not be built from a null pointer, so a missing message becomes an empty
// string and a comparison fails normally instead of crashing.
std::string LastError() { return LastImageError() ? LastImageError() : ""; }

TEST(RotateDib, AngleZeroAndFormats) {
    auto grey = Dib(fixtures::MakeScene(40, 30, 1), 40, 30);
    const auto original = grey;
    // An angle of zero is a success that leaves the whole bitmap as it was, header and palette
    // included.
    EXPECT_EQ(RotateDib(grey.data(), 0.0f, kRotateBilinear, 0), 0);
    EXPECT_EQ(grey, original);
    auto colour = Flat(8, 8, 90, 3);
    EXPECT_EQ(RotateDib(colour.data(), 0.1f, kRotateBilinear, 0), -1);
    EXPECT_EQ(LastError(), "Unsupported pixel format");
    // A height of 0 gives a header with no pixel rows, which must be refused before any pixel is
    // read.
    auto empty = Dib({}, 8, 0);
    EXPECT_EQ(RotateDib(empty.data(), 0.1f, kRotateBilinear, 0), -1);
    EXPECT_EQ(LastError(), "Invalid image size");
}

// A half turn of an image of odd sides is the 180-degree turn, pixel for pixel.
TEST(RotateDib, HalfTurnIsRotate180) {
    // With odd sides the centre found by integer division, 31 / 2 = 15 and 17 / 2 = 8, is a real
    // pixel, so column x goes to 30 - x and nothing falls outside. With even sides that centre
    // would be half a pixel off and the two results would differ.
    auto turned = Dib(fixtures::MakeScene(31, 17, 1), 31, 17);
    auto reference = turned;
    // float(M_PI) is not exactly pi, but the resulting shift is far below half a pixel, so
    // nearest-pixel sampling still picks the exact source.
    ASSERT_EQ(RotateDib(turned.data(), float(M_PI), kRotateNearest, 0), 0);
    ASSERT_EQ(Rotate180Dib8(reference.data()), 0);
    EXPECT_EQ(turned, reference);
}

// A bright dot moves to where the inverse turn puts it, in every interpolation; uncovered
// corners take the fill or keep their pixels.
TEST(RotateDib, ContentTurnsAboutTheCentre) {
    const uint32_t w = 101, h = 81;
    const int u0 = 80, v0 = 60;  // column, memory row of the dot
    const float angle = 0.3f;
    for (int interpolation : {kRotateNearest, kRotateLinearAlongRows, kRotateBilinear}) {
        SCOPED_TRACE(interpolation);
        std::vector<uint8_t> rows(w * h, 0);
        // The dot is 3 x 3 pixels so that a sample taken between pixels near its centre still
        // comes out bright. Its position is given as a memory row, counted from the bottom, hence
        // the h - 1 - (v0 + dy) when filling rows listed from the top.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) rows[(h - 1 - (v0 + dy)) * w + u0 + dx] = 255;
        auto dib = Dib(rows, w, h);
        ASSERT_EQ(RotateDib(dib.data(), angle, interpolation, 0), 0);
        // The centre is rounded down by integer division, here (50, 40). The dot lies 30 columns
        // and 20 rows from it.
        const double c = std::cos(angle), s = std::sin(angle), cx = w / 2, cy = h / 2;
        // For the angle 0.3 this gives x = 28.66 + 5.91 + 50 = 84.57 and y = -8.87 + 19.11 + 40 =
        // 50.24, so the dot is looked for at column 85, memory row 50. That is more than ten
        // pixels from its old place, which must now be black.
        const double x = (u0 - cx) * c + (v0 - cy) * s + cx, y = -(u0 - cx) * s + (v0 - cy) * c + cy;
        const uint8_t* pixels = dib.data() + kGreyPixels;
        EXPECT_GT(pixels[size_t(std::lround(y)) * w + size_t(std::lround(x))], 100);
        EXPECT_EQ(pixels[size_t(v0) * w + u0], 0) << "the dot has left its place";
    }
    // A fill of -1 means that pixels with no source keep their value. The first corner is such a
    // pixel: at 25 columns and 20 rows from the centre, a turn of 0.5 puts its source about 29.5
    // rows below the centre, outside a 40-row image.
    auto kept = Flat(50, 40, 77);
    ASSERT_EQ(RotateDib(kept.data(), 0.5f, kRotateBilinear, -1), 0);
    EXPECT_EQ(kept[kGreyPixels], 77) << "corner keeps its pixel";
    auto filled = Flat(50, 40, 77);
    // The same turn with a fill of 9 proves that the corner really is uncovered, while the centre
    // pixel still comes from the image.
    ASSERT_EQ(RotateDib(filled.data(), 0.5f, kRotateBilinear, 9), 0);
    EXPECT_EQ(filled[kGreyPixels], 9);
    EXPECT_EQ(filled[kGreyPixels + 20 * 50 + 25], 77) << "centre";
}

// Interpolating a horizontal ramp gives the ramp's value at the source point.
TEST(RotateDib, InterpolationFollowsTheSourcePoint) {
    const uint32_t w = 200, h = 60;
    // Each pixel holds its own column number. A width of 200 keeps this below 256, so the ramp
    // never wraps, and since all rows are equal their vertical order does not matter.
    std::vector<uint8_t> rows(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) rows[y * w + x] = uint8_t(x);
    const float angle = 0.05f;
    for (int interpolation : {kRotateLinearAlongRows, kRotateBilinear}) {
        SCOPED_TRACE(interpolation);
        auto dib = Dib(rows, w, h);
        ASSERT_EQ(RotateDib(dib.data(), angle, interpolation, 0), 0);
        const float s = std::sin(angle), c = std::cos(angle);
        // The limits keep every source point inside the image, so the fill value never enters. At
        // the extremes the source column runs from about 9 to 190 and the source row from about
        // 0.5 to 58.4, within 200 x 60.
        for (int i = 5; i < int(h) - 5; ++i)
            for (int x = -90; x < 90; ++x) {
                // This is the inverse turn: from an output position relative to the centre back to
                // the source column. The ramp makes that column the expected grey value, and the
                // tolerance of 1.01 leaves one level for rounding.
                const float u = x * c - (i - int(h) / 2) * s + w / 2;
                ASSERT_NEAR(dib[kGreyPixels + size_t(i) * w + x + w / 2], u, 1.01) << i << "," << x;
            }
    }
}

TEST(Rotate180Dib8, ReversesRowsAndTheirOrder) {
    struct Case {
        std::vector<std::string> rows, turned;
    };
    // Each letter is one pixel. The cases cover a single row, an odd number of rows, where the
    // middle row is reversed in place ("def" to "fed"), and an even number, where every row
    // changes places with another.
    const Case cases[] = {
        {{"abcd"}, {"dcba"}},
        {{"abc", "def", "ghi"}, {"ihg", "fed", "cba"}},
        {{"ab", "cd", "ef", "gh"}, {"hg", "fe", "dc", "ba"}},
    };
    for (const Case& c : cases) {
        const uint32_t w = uint32_t(c.rows[0].size()), h = uint32_t(c.rows.size());
        std::vector<uint8_t> rows, turned;
        for (const auto& r : c.rows) rows.insert(rows.end(), r.begin(), r.end());
        for (const auto& r : c.turned) turned.insert(turned.end(), r.begin(), r.end());
        auto dib = Dib(rows, w, h);
        ASSERT_EQ(Rotate180Dib8(dib.data()), 0);
        EXPECT_EQ(Pixels(dib), turned);
    }
    // Rows of image size / height bytes: the padding stays where it is.
    auto padded = Dib({1, 2, 3, 0xEE, 4, 5, 6, 0xEE}, 4, 2, 8);
    // Only the low byte of the width field is changed, while the image size stays 8, so 8 / 2 rows
    // still gives 4 bytes a row. The 0xEE marks must stay at the end of each row, and moving them
    // would show that padding was treated as pixels.
    padded[4] = 3;  // width 3, rows of 4
    ASSERT_EQ(Rotate180Dib8(padded.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(padded.begin() + kGreyPixels, padded.end()),
              (std::vector<uint8_t>{3, 2, 1, 0xEE, 6, 5, 4, 0xEE}));
    EXPECT_EQ(Rotate180Dib8(nullptr), -1);
    auto tooSmall = Dib({1, 2, 3, 4}, 2, 2, 8);
    // An image size of 3 for two rows leaves 1 byte a row, less than the width of 2, and is
    // refused. Offset 20 is the image size field of the header.
    const uint32_t size = 3;
    std::memcpy(&tooSmall[20], &size, 4);
    EXPECT_EQ(Rotate180Dib8(tooSmall.data()), -1);
}

TEST(ToneFilters, TablesMapEveryByte) {
    struct Case {
        const char* name;
        std::function<int(uint8_t*)> apply;
        std::vector<std::pair<uint8_t, uint8_t>> mapped;  // input, output
    };
    // Worked values: gamma 2 takes 64 to 255 x sqrt(64 / 255) = 127.7, rounded to 128. A
    // brightness of 0.1 adds 25.5, so 0 gives 26, 100 gives 126 and 240 is held at 255. Full
    // contrast moves 64 and 191 by 32 each, away from the middle, and keeps both ends.
    const Case cases[] = {
        {"gamma 1", [](uint8_t* d) { return AdjustGamma(d, 1.0f); }, {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
        {"gamma 2", [](uint8_t* d) { return AdjustGamma(d, 2.0f); }, {{0, 0}, {64, 128}, {255, 255}}},
        {"unchanged", [](uint8_t* d) { return AdjustBrightnessContrast(d, 0, 0); }, {{0, 0}, {77, 77}, {255, 255}}},
        {"brighter",
         [](uint8_t* d) { return AdjustBrightnessContrast(d, 0.1f, 0); },
         {{0, 26}, {100, 126}, {240, 255}}},
        {"darker", [](uint8_t* d) { return AdjustBrightnessContrast(d, -1, 0); }, {{0, 0}, {254, 0}, {255, 0}}},
        {"no contrast", [](uint8_t* d) { return AdjustBrightnessContrast(d, 0, -1); }, {{0, 128}, {255, 128}}},
        {"more contrast",
         [](uint8_t* d) { return AdjustBrightnessContrast(d, 0, 1); },
         {{0, 0}, {64, 32}, {191, 223}, {255, 255}}},
        {"inverted", [](uint8_t* d) { return InvertImage(d); }, {{0, 255}, {100, 155}, {255, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int bitCount : {8, 24}) {
            std::vector<uint8_t> rows;
            // Each input is repeated once per channel, so the same table is checked on grey pixels
            // and on all three colour bytes.
            for (const auto& [in, out] : c.mapped) rows.insert(rows.end(), bitCount / 8, in);
            auto dib = Dib(rows, uint32_t(c.mapped.size()), 1, bitCount);
            ASSERT_EQ(c.apply(dib.data()), 0);
            const auto pixels = Pixels(dib);
            for (size_t i = 0; i < c.mapped.size(); ++i)
                for (int channel = 0; channel < bitCount / 8; ++channel)
                    EXPECT_EQ(pixels[i * (bitCount / 8) + channel], c.mapped[i].second) << int(c.mapped[i].first);
        }
    }
}

TEST(ToneFilters, RefusedValuesLeaveTheImage) {
    struct Case {
        const char* name;
        std::function<int(uint8_t*)> apply;
        const char* error;
        int bitCount;
    };
    const Case cases[] = {
        {"gamma 0", [](uint8_t* d) { return AdjustGamma(d, 0); }, "Invalid gamma value", 8},
        {"brightness 1.5", [](uint8_t* d) { return AdjustBrightnessContrast(d, 1.5f, 0); }, "Invalid brightness value",
         8},
        {"contrast -1.5", [](uint8_t* d) { return AdjustBrightnessContrast(d, 0, -1.5f); }, "Invalid contrast value",
         8},
        {"saturation of grey", [](uint8_t* d) { return AdjustSaturation(d, 2); }, "Unsupported pixel format", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dib = Dib(fixtures::MakeScene(9, 5, c.bitCount / 8), 9, 5, c.bitCount);
        // Comparing the whole bitmap afterwards shows that arguments are checked before the first
        // write, so a caller can go on using the image after a refusal.
        const auto original = dib;
        EXPECT_EQ(c.apply(dib.data()), -1);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(dib, original);
    }
}

TEST(ToneFilters, SaturationScalesAwayFromGrey) {
    struct Case {
        float factor;
        std::vector<uint8_t> out;  // blue, green, red of (100, 150, 200)
    };
    // The expected values follow 150 + factor x (value - 150), where 150 is the mean of the three
    // channels. A factor of 2 takes 100 to 50 and 200 to 250; a factor of 4 would give -50 and
    // 350, which are held at 0 and 255.
    const Case cases[] = {{0, {150, 150, 150}}, {1, {100, 150, 200}}, {2, {50, 150, 250}}, {4, {0, 150, 255}}};
    for (const Case& c : cases) {
        for (int bitCount : {24, 32}) {
            SCOPED_TRACE(testing::Message() << c.factor << " " << bitCount);
            std::vector<uint8_t> pixel = {100, 150, 200};
            // The fourth byte is not a colour and must come through unchanged, whatever the
            // factor.
            if (bitCount == 32) pixel.push_back(42);
            auto dib = Dib(pixel, 1, 1, bitCount);
            ASSERT_EQ(AdjustSaturation(dib.data(), c.factor), 0);
            const auto p = Pixels(dib);
            EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 3), c.out);
            if (bitCount == 32) {
                EXPECT_EQ(p[3], 42);
            }
        }
    }
}

TEST(ToneFilters, ReduceGrayLevels) {
    const auto dib = Dib({0x00, 0x0F, 0x37, 0xFF}, 4, 1);
    // Values are cut down to a multiple of 256 / levels, not rounded: with 16 levels the step is
    // 16 and 0x37 becomes 0x30, with 64 the step is 4 and it becomes 0x34. White therefore ends as
    // 0xF0 or 0xFC, not 0xFF.
    for (const auto& [levels, expected] : std::vector<std::pair<int, std::vector<uint8_t>>>{
             {16, {0x00, 0x00, 0x30, 0xF0}}, {64, {0x00, 0x0C, 0x34, 0xFC}}}) {
        BYTE* out = nullptr;
        ASSERT_EQ(ReduceGrayLevels(dib.data(), &out, levels), 1);
        EXPECT_EQ(std::vector<uint8_t>(out + kGreyPixels, out + kGreyPixels + 4), expected);
        // Header and palette, the first 1064 bytes, are copied to the output unchanged.
        EXPECT_EQ(std::memcmp(out, dib.data(), kGreyPixels), 0);
        // The function allocates the output bitmap and the caller owns it; it has to be released
        // with VirtualFree.
        VirtualFree(out, 0, MEM_RELEASE);
    }
    BYTE* out = nullptr;
    // A count of 32 levels is refused, as is a null input, and the output pointer stays null, so
    // there is nothing to free after a failure.
    EXPECT_EQ(ReduceGrayLevels(dib.data(), &out, 32), 0);
    EXPECT_EQ(ReduceGrayLevels(nullptr, &out, 16), 0);
    EXPECT_EQ(out, nullptr);
}

// This is the population variance: it divides by the number of values, so the list must not be
// empty.
double Variance(const std::vector<uint8_t>& values) {
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    double sum = 0;
    for (uint8_t v : values) sum += (v - mean) * (v - mean);
    return sum / double(values.size());
}

// Noise on a flat area is smoothed away; a step between two areas stays sharp.
TEST(SmoothImageAdaptive, SmoothsAreasAndKeepsEdges) {
    const uint32_t w = 40, h = 30;
    std::vector<uint8_t> rows(w * h);
    uint32_t state = 5;
    for (uint32_t i = 0; i < rows.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // The top three bits of the generator give 0 to 7, so the noise runs from -4 to 3. The
        // left half holds 46 to 53 and the right half 196 to 203: the step is at least 143 levels,
        // and the strength of 40 used below lies well between noise and step.
        rows[i] = uint8_t(((i % w) < w / 2 ? 50 : 200) + int(state >> 29) - 4);
    }
    auto dib = Dib(rows, w, h);
    ASSERT_EQ(SmoothImageAdaptive(dib.data(), 5, 40, 0), 0);
    const auto out = Pixels(dib);
    std::vector<uint8_t> before, after;
    // The measured block stays clear of the image border and of the step at column 20, so only
    // noise on a flat area counts.
    for (uint32_t y = 5; y < h - 5; ++y)
        for (uint32_t x = 3; x < 15; ++x) {
            before.push_back(rows[y * w + x]);
            after.push_back(out[y * w + x]);
        }
    EXPECT_LT(Variance(after), Variance(before) / 3);
    for (uint32_t y = 5; y < h - 5; ++y) {
        // Columns 19 and 20 are the two sides of the step. If values were mixed across it, they
        // would move toward each other by far more than 5 levels.
        EXPECT_NEAR(out[y * w + w / 2 - 1], 50, 5);
        EXPECT_NEAR(out[y * w + w / 2], 200, 5);
    }
}

TEST(SmoothImageAdaptive, ColourImagesKeepTheirColours) {
    for (int bitCount : {24, 32}) {
        SCOPED_TRACE(bitCount);
        const int channels = bitCount / 8;
        std::vector<uint8_t> rows;
        for (int i = 0; i < 24 * 16; ++i) {
            const uint8_t pixel[4] = {40, 120, 210, 7};
            rows.insert(rows.end(), pixel, pixel + channels);
        }
        auto dib = Dib(rows, 24, 16, bitCount);
        // On a single flat colour, smoothing has nothing to change, so a tolerance of 2 only
        // covers rounding in the colour arithmetic. The fourth byte of 32-bit pixels must stay
        // exact.
        ASSERT_EQ(SmoothImageAdaptive(dib.data(), 3, 30, 20), 0);
        const auto out = Pixels(dib);
        for (size_t i = 0; i < out.size(); i += channels) {
            ASSERT_NEAR(out[i], 40, 2);
            ASSERT_NEAR(out[i + 1], 120, 2);
            ASSERT_NEAR(out[i + 2], 210, 2);
            if (channels == 4) {
                ASSERT_EQ(out[i + 3], 7);
            }
        }
    }
}

TEST(SmoothImageAdaptive, RefusedArguments) {
    struct Case {
        int windowSize, strength;
        const char* error;
    };
    // A window of 1 is refused as well, not only smaller ones, and so is a strength of 0. Both
    // rules hold for grey and colour images, and the image must be left untouched.
    const Case cases[] = {{1, 10, "fltSize must be >0"}, {5, 0, "fltStrength must be >0"}};
    for (int bitCount : {8, 24}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bitCount << " " << c.error);
            auto dib = Dib(fixtures::MakeScene(20, 20, bitCount / 8), 20, 20, bitCount);
            const auto original = dib;
            EXPECT_EQ(SmoothImageAdaptive(dib.data(), c.windowSize, c.strength, 10), -1);
            EXPECT_EQ(LastError(), c.error);
            EXPECT_EQ(dib, original);
        }
    }
    // This is an 8-bit bitmap with no rows; only the refusal is checked, not its message.
    auto bitonal = Dib({}, 8, 0);
    EXPECT_EQ(SmoothImageAdaptive(bitonal.data(), 5, 10, 10), -1);
}

// The five-tap filter's response to a single sample of 64: (4, 15, 26, 15, 4) / 64 each way.
TEST(SmoothImage, FiveTapImpulseResponse) {
    const int w = 11, h = 11;
    std::vector<uint8_t> image(w * h, 0);
    image[5 * w + 5] = 64;
    // A strength of -1 selects the fixed five-tap filter. Source and destination are the same
    // buffer, so the result also shows that no already filtered sample is read as input. The taps
    // add up to 64, hence the shift by 6, with 32 added for rounding.
    ASSERT_EQ(SmoothImage(image.data(), 1, w, image.data(), 1, w, w, h, -1), 1);  // in place
    EXPECT_EQ(image[5 * w + 5], 11);  // (26 x 26 + 32) >> 6 after the vertical 26
    EXPECT_EQ(image[5 * w + 6], 6);   // (15 x 26 + 32) >> 6
    EXPECT_EQ(image[5 * w + 7], 2);   // (4 x 26 + 32) >> 6
    EXPECT_EQ(image[4 * w + 5], 6);   // vertical 15, then (26 x 15 + 32) >> 6
    EXPECT_EQ(image[5 * w + 8], 0);
    // Rows 0, 1, h - 2, h - 1 are not filtered vertically; the first two pixels of a row take
    // (26, 30, 8) of themselves and the two to their right only.
    std::vector<uint8_t> edge(w * h, 0), out(w * h, 0);
    edge[0] = 64;
    // Row 0 skips the vertical pass, so the full 64 reaches the horizontal one. The edge weights
    // 26 + 30 + 8 also add up to 64, which keeps flat areas level at the border.
    ASSERT_EQ(SmoothImage(edge.data(), 1, w, out.data(), 1, w, w, h, -1), 1);
    EXPECT_EQ(out[0], 26);  // (26 x 64 + 32) >> 6
    EXPECT_EQ(out[1], 0);   // sees nothing to its right
    EXPECT_EQ(out[2], 4);   // the five-tap 4
    EXPECT_EQ(out[w], 0) << "row 1 not reached";
}

TEST(SmoothImage, RecursiveFormIsSymmetricAndKeepsFlatAreas) {
    const int w = 21, h = 15, channels = 3;
    std::vector<uint8_t> flat(w * h * channels, 123), out(flat.size());
    // A positive strength selects the recursive filter. A flat area must come back exactly,
    // borders included, so even one level of rounding drift in the feedback would fail here.
    ASSERT_EQ(SmoothImage(flat.data(), channels, w * channels, out.data(), channels, w * channels, w, h, 3.0f), 1);
    EXPECT_EQ(out, flat);
    std::vector<uint8_t> impulse(w * h, 0);
    // The sample sits in the middle of the 21 x 15 image, equally far from opposite borders, so
    // any difference between its left and right or upper and lower neighbours comes from the
    // filter itself.
    impulse[7 * w + 10] = 255;
    ASSERT_EQ(SmoothImage(impulse.data(), 1, w, impulse.data(), 1, w, w, h, 8.0f), 1);
    EXPECT_LT(impulse[7 * w + 10], 255);
    EXPECT_GT(impulse[7 * w + 11], 0);
    EXPECT_EQ(impulse[7 * w + 9], impulse[7 * w + 11]);
    EXPECT_EQ(impulse[6 * w + 10], impulse[8 * w + 10]);
}

TEST(SmoothImage, RefusedArguments) {
    std::vector<uint8_t> a(100), b(300);
    // Channel counts and row strides both differ in this call and the format message is the one
    // expected, so the format is compared first.
    EXPECT_EQ(SmoothImage(a.data(), 1, 10, b.data(), 3, 30, 10, 10, 1), 0);
    EXPECT_EQ(LastError(), "Pixel formats differ");
    EXPECT_EQ(SmoothImage(a.data(), 1, 9, a.data(), 1, 10, 10, 10, 1), 0);
    EXPECT_EQ(LastError(), "Image sizes differ");
    // A strength of 0 belongs to neither form of the filter: -1 selects the five taps and positive
    // values the recursive one.
    EXPECT_EQ(SmoothImage(a.data(), 1, 10, a.data(), 1, 10, 10, 10, 0), 0);
    EXPECT_EQ(LastError(), "fStrength must be >0");
}

TEST(AnticopyFilter, DarkensByTheVerticalLineResponse) {
    // A dark line of 50 in column 3 of a field of 200.
    const uint32_t w = 8, h = 5;
    for (int bitCount : {8, 24}) {
        SCOPED_TRACE(bitCount);
        const int channels = bitCount / 8;
        std::vector<uint8_t> rows(w * h * channels, 200);
        for (uint32_t y = 0; y < h; ++y)
            for (int c = 0; c < channels; ++c) rows[(y * w + 3) * channels + c] = 50;
        auto dib = Dib(rows, w, h, bitCount);
        // The results agree with a mask of -1, 2, -1 summed over three rows and taken without
        // sign. On the line that is 3 x (200 + 200 - 100) = 900, beside it 3 x (400 - 200 - 50) =
        // 450. Scaled by 64 / 256 they darken by 225, which is held at 0, and by 112, giving 88.
        ASSERT_EQ(AnticopyFilter(dib.data(), 64), 0);
        const auto out = Pixels(dib);
        auto at = [&](uint32_t x, uint32_t y) { return out[(y * w + x) * channels]; };
        EXPECT_EQ(at(3, 2), 0);   // 50 - (64 x 900) >> 8
        EXPECT_EQ(at(2, 2), 88);  // 200 - (64 x 450) >> 8
        EXPECT_EQ(at(5, 2), 200) << "flat";
        EXPECT_EQ(at(3, 0), 50) << "first row unchanged";
        EXPECT_EQ(at(0, 2), 200) << "first column unchanged";
    }
    auto wide = Flat(4, 4, 9, 4);
    EXPECT_EQ(AnticopyFilter(wide.data(), 64), -1);
    EXPECT_EQ(LastError(), "Unsupported pixel format");
}

TEST(RemoveVerticalStreaks, EqualisesAStreakColumn) {
    const uint32_t w = 20, h = 10;
    struct Case {
        int tolerance, darkThreshold;
        uint8_t streak, expected;
    };
    // The streak is 20 levels below its neighbours: a tolerance of 30 accepts them as similar and
    // one of 10 does not. In the last case 180 lies under the dark threshold of 190, so the column
    // is left as print.
    const Case cases[] = {
        {255, 0, 180, 200},    // from column sums
        {30, 0, 180, 200},     // from similar neighbours
        {10, 0, 180, 180},     // neighbours too different to count
        {255, 190, 180, 180},  // too dark to correct
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tolerance " << c.tolerance << " dark " << c.darkThreshold);
        std::vector<uint8_t> rows(w * h, 200);
        for (uint32_t y = 0; y < h; ++y) rows[y * w + 9] = c.streak;
        auto dib = Dib(rows, w, h);
        ASSERT_EQ(RemoveVerticalStreaks(dib.data(), 3, c.darkThreshold, c.tolerance), 0);
        const auto out = Pixels(dib);
        for (uint32_t y = 0; y < h; ++y) {
            EXPECT_EQ(out[y * w + 9], c.expected);
            // Column 2 lies seven columns from the streak, outside the window of 3, and must not
            // be altered by the correction.
            EXPECT_EQ(out[y * w + 2], 200);
        }
    }
}

TEST(UvPostProcess, StretchesSmoothsAndStretchesAgain) {
    // Fewer than 10000 pixels: the first stretch has tails of 0 and changes nothing; the
    // second cuts the darkest tenth. A field of 100 (left) and 150 (right), 50 x 50.
    const uint32_t w = 50, h = 50;
    std::vector<uint8_t> rows(w * h);
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = (i % w) < 25 ? 100 : 150;
    auto dib = Dib(rows, w, h);
    ASSERT_EQ(UvPostProcess(dib.data(), 0.1f, -1), 0);
    auto out = Pixels(dib);
    // The samples at columns 5 and 45 lie far from the boundary at column 25, where the smoothing
    // between the two stretches mixes both levels.
    EXPECT_EQ(out[20 * w + 5], 0);
    // The darkest tenth is 250 pixels, all at level 100, so the lower limit becomes 101 and the
    // upper one stays 255. Level 150 then goes to 255 x 49 / 154 = 81 in whole numbers.
    EXPECT_EQ(out[20 * w + 45], 255 * (150 - 101) / (255 - 101));
    // 100 x 120 pixels: tails of one pixel stretch the two levels apart first.
    const uint32_t bigW = 100, bigH = 120;
    rows.assign(bigW * bigH, 0);
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = (i % bigW) < 50 ? 100 : 150;
    dib = Dib(rows, bigW, bigH);
    ASSERT_EQ(UvPostProcess(dib.data(), 0.1f, -1), 0);
    out = Pixels(dib);
    EXPECT_EQ(out[20 * bigW + 5], 0);
    EXPECT_EQ(out[20 * bigW + 95], 255);
    // A negative fraction cuts at the mean; a strength of 0 is refused untouched.
    dib = Dib(rows, bigW, bigH);
    // Half the pixels are dark and half light, so the mean lies between the two levels and the
    // dark half goes to 0.
    ASSERT_EQ(UvPostProcess(dib.data(), -1, -1), 0);
    EXPECT_EQ(Pixels(dib)[20 * bigW + 5], 0);
    dib = Dib(rows, bigW, bigH);
    const auto original = dib;
    // This image has 12000 pixels, so the first stretch alone would change it. Finding it
    // untouched shows that the strength is checked before the first stretch, not when the
    // smoothing starts.
    EXPECT_EQ(UvPostProcess(dib.data(), 0.1f, 0), -1);
    EXPECT_EQ(dib, original);
}

TEST(BuildDibFromScanRegion, TurnedCopyOfTheRegion) {
    const int width = 120, height = 50, stride = 128;
    std::vector<uint8_t> scan(size_t(stride) * height);
    // Row and column carry different weights, so a swapped axis or a wrong offset shows up as a
    // wrong value.
    auto value = [](int row, int column) { return uint8_t(row * 7 + column * 3); };
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) scan[size_t(r) * stride + c] = value(r, c);
    // The buffer holds header, palette and more pixels than the region needs. The 0xCC filling
    // makes pixels that were never written stand out.
    std::vector<uint8_t> dib(40 + 1024 + 64 * 64 * 3, 0xCC);
    // Columns 90..110 (joint 96 inside) and rows 5..30: 24 x 16 pixels.
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        // The region is 20 columns by 25 rows, but both counts are cut down to a multiple of 8,
        // giving 16 and 24. Because the copy is turned, scan rows become the output width and scan
        // columns the output height.
        ASSERT_EQ(BuildDibFromScanRegion(scan.data(), dib.data(), mirror, height, width, stride, 8, 90, 110, 5, 30), 1);
        const auto info = fixtures::InfoOf(dib.data());
        EXPECT_EQ(info.width, 24);
        EXPECT_EQ(info.height, 16);
        EXPECT_EQ(info.bitCount, 8);
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 24; ++i) {
                // Output row j is scan column 90 + j and output column i is scan row 5 + i.
                // Mirroring reverses only the scan columns, so the joint at column 96 moves from
                // output row 6 to row 9.
                const int column = 90 + (mirror ? 15 - j : j), row = 5 + i;
                const uint8_t expected =
                    column == 96 ? uint8_t((value(row, 95) + value(row, 97)) >> 1) : value(row, column);
                ASSERT_EQ(dib[kGreyPixels + j * 24 + i], expected) << j << "," << i;
            }
    }
    // Bitonal: a nonzero sample sets its bit.
    std::vector<uint8_t> bits(scan.size(), 0);
    bits[size_t(7) * stride + 20] = 1;  // row 7, column 20 -> output row 20 - 16, column 7 - 0
    ASSERT_EQ(BuildDibFromScanRegion(bits.data(), dib.data(), 0, height, width, stride, 1, 16, 40, 0, 16), 1);
    // The 16 scan rows make an output row of 16 bits, which is 2 bytes with no rounding up to 4,
    // and 24 columns make 24 such rows.
    EXPECT_EQ(fixtures::InfoOf(dib.data()).imageSize, 24u * 2);
    // The pixels start at 48, the 40-byte header plus two palette entries of 4 bytes. Output row 4
    // starts 8 bytes further on, and the leftmost pixel is the highest bit, so column 7 is the
    // lowest.
    EXPECT_EQ(dib[48 + 4 * 2], 0x80 >> 7);
    EXPECT_EQ(BuildDibFromScanRegion(scan.data(), dib.data(), 0, height, width, stride, 8, 90, 130, 5, 30), 0)
        << "region outside the scan";
    EXPECT_EQ(BuildDibFromScanRegion(nullptr, dib.data(), 0, height, width, stride, 8, 0, 8, 0, 8), 0);
    EXPECT_EQ(BuildDibFromScanRegion(scan.data(), dib.data(), 0, height, width, stride, 16, 0, 8, 0, 8), 0);
}

// Rows cycle green 100, red 200, green 100, blue 50 from the first row's phase.
TEST(Demosaic, EveryPixelGetsTheColoursOfItsNeighbourRows) {
    const int width = 6, rows = 12;
    struct Case {
        int startPhase, offset, firstPhase;
    };
    // The first row's phase is startPhase - offset, wrapped to 0..3: for 2 and 3 that is -1, which
    // becomes 3. A plain remainder would stay negative there. Together the cases start on each of
    // the four phases.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {3, 1, 2}, {0, 1, 3}, {2, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startPhase << " - " << c.offset);
        std::vector<uint8_t> scan(width * rows);
        for (int y = 0; y < rows; ++y) {
            const int phase = (c.firstPhase + y) % 4;
            std::fill_n(&scan[y * width], width, phase == 1 ? 200 : phase == 3 ? 50 : 100);
        }
        std::vector<uint8_t> grey(width * rows), rgb(width * rows * 3);
        ASSERT_EQ(DemosaicToGray(scan.data(), width, rows, grey.data(), c.startPhase, c.offset), width * rows);
        ASSERT_EQ(DemosaicToRgb(scan.data(), width, rows, rgb.data(), c.startPhase, c.offset), width * rows * 3);
        // Each colour is constant over the image, so every pixel, border rows included, must get
        // red 200, green 100 and blue 50. The grey output must match the shared luminance function
        // exactly; the colour output stores blue first and may differ by 2.
        const int luma = imaging::colour::Luminance(200, 100, 50);
        for (int i = 0; i < width * rows; ++i) {
            ASSERT_EQ(grey[i], luma) << i;
            ASSERT_NEAR(rgb[3 * i], 50, 2);
            ASSERT_NEAR(rgb[3 * i + 1], 100, 2);
            ASSERT_NEAR(rgb[3 * i + 2], 200, 2);
        }
    }
    std::vector<uint8_t> out(4);
    EXPECT_EQ(DemosaicToGray(nullptr, 2, 2, out.data(), 0, 0), -1);
}

TEST(SplitLinePairs, KeepsOneChannelAndFillsBetween) {
    const int width = 4, rows = 6;  // three pairs
    std::vector<uint8_t> scan(width * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            scan[y * width + x] = uint8_t(y % 2 ? 200 + x : 10 * y + x);  // first rows 0, 20, 40
    struct Case {
        int startFlag, dpi;
        std::vector<int> column0, column1;  // output rows; -1 untouched
    };
    // At 200 dpi with a start flag of 1 the first row of each pair is kept and the row between is
    // their mean: 0 and 20 give 10. The last output row has no following kept row and is not
    // written. At 100 dpi the kept rows follow each other directly, and column 1 is left alone.
    const Case cases[] = {
        {1, 200, {0, 10, 20, 30, 40, -1}, {1, 11, 21, 31, 41, -1}},
        {0, 200, {200, 200, 200, 200, -1, -1}, {201, 201, 201, 201, -1, -1}},
        {1, 100, {0, 20, 40, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startFlag << " " << c.dpi);
        std::vector<uint8_t> out(scan.size(), 0xEE);
        // The return value is the full buffer size even when some rows are not written, so it does
        // not tell how much of the output is valid. The 0xEE filling reveals the untouched bytes.
        ASSERT_EQ(SplitLinePairs(scan.data(), width, rows, out.data(), c.startFlag, c.dpi), width * rows);
        for (int y = 0; y < rows; ++y) {
            EXPECT_EQ(out[y * width], c.column0[y] < 0 ? 0xEE : c.column0[y]) << y;
            EXPECT_EQ(out[y * width + 1], c.column1[y] < 0 ? 0xEE : c.column1[y]) << y;
        }
    }
    std::vector<uint8_t> out(8);
    EXPECT_EQ(SplitLinePairs(nullptr, 4, 2, out.data(), 1, 200), -1);
    // One row is not a complete pair and has its own code, -4, apart from the -1 for a null scan.
    EXPECT_EQ(SplitLinePairs(scan.data(), 4, 1, out.data(), 1, 200), -4);
}

}  // namespace

// The streak removal's output bytes, pinned: grey and colour scenes of noise over gradients with
// darker and lighter columns, under settings that take every path (similar neighbours, column
// sums, a window wider than the image or of none, a tolerance that admits nothing, thresholds
// that leave the dark alone).
TEST(RemoveVerticalStreaks, KeepsItsOutputBytes) {
    const auto scene = [](uint32_t width, uint32_t height, int channels) {
        std::vector<uint8_t> rows(size_t(width) * height * channels);
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    // The unsigned arithmetic wraps the same way on every platform, which the
                    // pinned results rely on. One value is drawn per channel, so changing the
                    // order of the loops would change the scene.
                    noise = noise * 1103515245u + 12345u;
                    // The top four bits give noise from -8 to 7. Each quotient is turned into int
                    // first, because x and y are unsigned and a later subtraction could otherwise
                    // wrap.
                    int v = 40 + int((x * 150) / width) + int((y * 40) / height) + 30 * c + int(noise >> 28) - 8;
                    if (x % 17 == 5) v -= 25;               // a darker streak
                    if (x % 23 == 11) v += 18;              // a lighter one
                    // Print comes last and replaces gradient, noise and streaks alike, in blocks
                    // of 9 x 7 pixels at level 12, below the thresholds of 20 to 48 in the table.
                    if ((x / 9 + y / 7) % 11 == 0) v = 12;  // dark print
                    // The third colour channel can reach 40 + 149 + 39 + 60 + 7 + 18 = 313, so it
                    // has to be limited before it is stored as a byte.
                    rows[(size_t(y) * width + x) * channels + c] = uint8_t(std::clamp(v, 0, 255));
                }
        return rows;
    };
    const auto hash = [](const Image& bytes) {
        uint64_t h = 1469598103934665603ull;
        // The hash depends on the order of the bytes and covers the whole bitmap. A change to the
        // header or palette that MakeDib writes would alter every pinned value, even if the streak
        // removal stayed the same.
        for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    };
    // The 132 x 41 grey scene as it is: no window, no tolerance, or a window no sample has
    // enough neighbours for.
    constexpr uint64_t kUnchanged = 0x6c90409fd7648aefull;
    // Some settings lie outside the range of a byte, such as a dark threshold of -5 or a tolerance
    // of 300. They are accepted and must return 0 like the others.
    struct Case {
        uint32_t width, height;
        int channels, window, darkThreshold, tolerance;
        uint64_t expected;
    } cases[] = {
        {400, 64, 1, 10, 40, 30, 0xf2d0f74b661b2df3ull},
        {400, 64, 1, 16, 40, 8, 0x3ff0641d152e6d79ull},
        {132, 41, 1, 3, 0, 255, 0x5cc7e42d703fbc83ull},
        {132, 41, 1, 0, 0, 30, kUnchanged},
        {400, 64, 1, 150, -5, 120, 0x3a21a462ae59cd48ull},
        {132, 41, 1, 10, 40, 0, kUnchanged},
        {132, 41, 1, 200, 0, 60, kUnchanged},
        {68, 23, 3, 10, 40, 30, 0xa066f524500b031dull},
        {68, 23, 3, 24, 48, 12, 0xad4a1870b726e8d4ull},
        {68, 23, 3, 5, 250, 254, 0x2249193e0c582446ull},
        {68, 23, 3, 7, 20, 300, 0x8d47283231683d14ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << " window " << c.window
                                        << " dark " << c.darkThreshold << " tolerance " << c.tolerance);
        auto dib = Dib(scene(c.width, c.height, c.channels), c.width, c.height, 8 * c.channels);
        ASSERT_EQ(RemoveVerticalStreaks(dib.data(), c.window, c.darkThreshold, c.tolerance), 0);
        // On a mismatch the actual hash is printed in the form of the table's literals.
        EXPECT_EQ(hash(dib), c.expected) << std::hex << "0x" << hash(dib) << "ull";
    }
}
