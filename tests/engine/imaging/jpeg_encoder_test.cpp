// The JPEG encoder: the stream of the reference vector, the header fields, byte stuffing,
// coefficients exactly as the integer DCT and quantisation define them (read back by libjpeg),
// pixels within the quality's error, and a buffer that is never overrun.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "imaging/JpegBlockTransform.h"
#include "imaging/JpegEncoder.h"
#include "imaging/JpegImage.h"
#include "imaging/JpegTables.h"

namespace {

using namespace imaging::jpeg;

// ---- The integer flow written out plainly, one scalar at a time -----------------------------

int Mul(int value, int factor) { return (value * factor) >> 10; }

// One 8-point DCT in integers with 10 fractional bits, frequency k going to out[k]. The scale
// factors are folded into the last multiplications, so the results are true DCT values and the
// quantisation table applies unchanged. Each Mul drops its fraction by rounding down, so an
// algebraically equal rearrangement can give other numbers, and the tests compare exactly. A block
// of samples all 136, 8 above mid grey, gives 22 per column and then 62 for DC, where the exact
// transform gives 64.
void Flow(const int x[8], int out[8], bool levelShift) {
    // Each sum holds two samples, so centring them on zero takes 2 * 128. The differences used for
    // the odd outputs need nothing, since the shift cancels in them.
    const int shift = levelShift ? 256 : 0;
    const int s07 = x[0] + x[7] - shift, s16 = x[1] + x[6] - shift, s25 = x[2] + x[5] - shift,
              s34 = x[3] + x[4] - shift;
    out[0] = Mul((s07 + s34) + (s16 + s25), 362);
    out[4] = Mul((s07 + s34) - (s16 + s25), 362);
    // The even outputs 2 and 6 share one rotation: p is the rounded product both are built from,
    // so it must be computed once and before either.
    const int a = s07 - s34, b = s16 - s25, p = Mul(a - b, 724);
    out[2] = Mul(p + b, 669);
    out[6] = Mul(p - b, 277);
    // The odd outputs work on differences of mirrored samples. u and v are taken with the opposite
    // sign to d34 and d16, which is why the last factor is negative.
    const int u = x[7] - x[0], v = x[5] - x[2], d34 = x[3] - x[4], d16 = x[1] - x[6], e = v - u;
    const int z = Mul(u + d34, 724), w = Mul(d16 - e + d34, 724);
    const int t1 = Mul(e + w, 1338), t2 = Mul(w - e, 554);
    out[1] = Mul(t1 - z - v, 461);
    out[3] = Mul(v - t2 - z, 261);
    out[5] = Mul(z - t2 - v, 1312);
    out[7] = Mul(t1 + z + v, -308);
}

// Quantised coefficients of one block of samples, natural order.
std::vector<int16_t> ReferenceBlock(const uint8_t samples[64], const uint8_t quant[64] /*natural*/) {
    // Columns are transformed first, then rows. Exchanging the passes would give the same values
    // in exact arithmetic but not with the rounding in between. Only the first pass shifts the
    // level, because the second works on values already centred on zero.
    int middle[8][8], coefficients[8][8];
    for (int c = 0; c < 8; ++c) {
        int x[8], out[8];
        for (int r = 0; r < 8; ++r) x[r] = samples[r * 8 + c];
        Flow(x, out, true);
        for (int k = 0; k < 8; ++k) middle[k][c] = out[k];
    }
    for (int r = 0; r < 8; ++r) Flow(middle[r], coefficients[r], false);
    std::vector<int16_t> block(64);
    for (int i = 0; i < 64; ++i) {
        // Division becomes multiplication by a 15-bit reciprocal, with half added before the
        // shift. For a divisor of 16 the reciprocal is 2048, and 24 gives (49152 + 16384) >> 15 =
        // 2. Negative values are rounded by magnitude, so -24 gives -2. The reciprocal is cut to
        // an integer, so results can differ from a true division: 5 over 10 uses 3276 and gives
        // 32764 >> 15 = 0, not 1.
        const int c = coefficients[i / 8][i % 8], m = 32768 / quant[i];
        block[i] = int16_t(c >= 0 ? (c * m + 16384) >> 15 : -((16384 - c * m) >> 15));
    }
    return block;
}

// The quantisation values of a quality in natural order, from the stream's own header.
struct Natural {
    uint8_t luminance[64], chrominance[64];
};
// Taking the divisors from the stream keeps the coefficient tests independent of how the tables
// were scaled; the header tests check the tables themselves. A grey caller uses only the luminance
// half.
Natural QuantFromDecoder(const fixtures::Decoded& decoded) {
    Natural n;
    for (int k = 0; k < 64; ++k) {
        n.luminance[k] = uint8_t(decoded.quantisation[0][k]);
        n.chrominance[k] = uint8_t(decoded.quantisation[1][k]);
    }
    return n;
}

// The IJG rule applied to Tables K.1 and K.2, for an independent check of the header.
constexpr int kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                         14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                         18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                         49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Quality 75 gives a scale of 50, so the first entry 16 becomes (800 + 50) / 100 = 8. Quality 1
// gives 5000 and every entry is held at 255, while at 99 small entries would fall to 0 and are
// held at 1. The quality must not be 0, which would divide by zero.
int ScaledK1(int k, int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    return std::clamp((kK1[k] * scale + 50) / 100, 1, 255);
}

// A Y, Cb, Cr plane set made with the conversion defined for colour streams, padded to MCUs.
struct Planes {
    // The luma size is rounded up to whole 16 x 16 units; cb and cr are half of it in each
    // direction.
    uint32_t lumaWidth, lumaHeight;
    std::vector<uint8_t> y, cb, cr;
};
// Each product is cut to an integer on its own, as an entry of a lookup table would be, with 12
// fractional bits. This shows in the result: for white the three luma products are 312299, 613109
// and 119070, and their sum 1044478 is 2 short of 255 * 4096, so luma is 254.
int Table(double factor, int v) { return int(factor * 4096 * v); }
Planes ReferencePlanes(const std::vector<uint8_t>& bgr, uint32_t width, uint32_t height) {
    Planes p;
    // A width of 17 becomes 32. The added columns and rows still shape the coefficients of the
    // edge blocks, so they must be filled exactly as the encoder fills them.
    p.lumaWidth = (width + 15) / 16 * 16;
    p.lumaHeight = (height + 15) / 16 * 16;
    // Coordinates past the edge are held at the last column or row, so the padding repeats the
    // border pixels. Channel 0 is blue, 1 green and 2 red.
    auto at = [&](uint32_t x, uint32_t y, int c) {
        return int(bgr[(size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * 3 + c]);
    };
    p.y.resize(size_t(p.lumaWidth) * p.lumaHeight);
    for (uint32_t y = 0; y < p.lumaHeight; ++y)
        for (uint32_t x = 0; x < p.lumaWidth; ++x)
            p.y[y * p.lumaWidth + x] =
                uint8_t((Table(0.299, at(x, y, 2)) + Table(0.587, at(x, y, 1)) + Table(0.114, at(x, y, 0))) >> 12);
    const uint32_t cw = p.lumaWidth / 2, ch = p.lumaHeight / 2;
    p.cb.resize(size_t(cw) * ch);
    p.cr.resize(size_t(cw) * ch);
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x) {
            // Chroma is made from the mean of 2 x 2 pixels, averaged per channel before the
            // conversion. The shift drops the remainder, so 1, 1, 1 and 0 average to 0.
            int mean[3];
            for (int c = 0; c < 3; ++c)
                mean[c] = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                           at(2 * x + 1, 2 * y + 1, c)) >>
                          2;
            // The weighted sum may be negative, and the shift then rounds it down rather than
            // towards zero. The result still fits a byte: pure blue gives 522240 >> 12 = 127, so
            // Cb is 255, and pure yellow gives -128, so Cb is 0.
            p.cb[y * cw + x] =
                uint8_t(128 + ((Table(-0.1687, mean[2]) + Table(-0.3313, mean[1]) + Table(0.5, mean[0])) >> 12));
            p.cr[y * cw + x] =
                uint8_t(128 + ((Table(0.5, mean[2]) + Table(-0.4187, mean[1]) + Table(-0.0813, mean[0])) >> 12));
        }
    return p;
}

// The reference coefficients of a plane, blocks row by row.
std::vector<int16_t> ReferenceCoefficients(const std::vector<uint8_t>& plane, uint32_t stride, uint32_t blocksWide,
                                           uint32_t blocksHigh, const uint8_t quant[64]) {
    // The result has 64 values a block in natural order, block after block along each row of
    // blocks. It is compared directly with what libjpeg reads back, so this order must match that
    // of ReadJpegCoefficients.
    std::vector<int16_t> all;
    for (uint32_t by = 0; by < blocksHigh; ++by)
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            // Eight rows of eight samples are gathered from the plane. The copy does no edge
            // handling, so the plane must already be padded to whole blocks.
            uint8_t samples[64];
            for (int r = 0; r < 8; ++r) std::memcpy(samples + 8 * r, &plane[(by * 8 + r) * size_t(stride) + bx * 8], 8);
            const auto block = ReferenceBlock(samples, quant);
            all.insert(all.end(), block.begin(), block.end());
        }
    return all;
}

// Grey pages are padded to multiples of 8, not 16, because their coding unit is a single block:
// 203 x 91 becomes 208 x 96. The padding repeats the last column and row, and the new row length
// is returned through stride.
std::vector<uint8_t> PadGrey(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height, uint32_t& stride) {
    stride = (width + 7) / 8 * 8;
    const uint32_t rows = (height + 7) / 8 * 8;
    std::vector<uint8_t> plane(size_t(stride) * rows);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < stride; ++x)
            plane[y * size_t(stride) + x] = grey[size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)];
    return plane;
}

// Any error code comes back as an empty vector, so callers check for emptiness before they use the
// stream. The default capacity of 4 MiB is meant to leave the buffer size out of the question; the
// test of small buffers calls the encoder directly.
std::vector<uint8_t> EncodeGrey(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height, int quality,
                                uint32_t dpi = 200, size_t capacity = 1 << 22) {
    std::vector<uint8_t> out(capacity);
    CGreyRows rows({grey.data(), ptrdiff_t(width), width, height});
    const int32_t length = EncodeGreyJpeg(rows, width, height, quality, dpi, out.data(), out.size());
    out.resize(length > 0 ? size_t(length) : 0);
    return out;
}

// Pixels are packed three bytes each with no padding between rows, hence a row step of three times
// the width. Errors again give an empty vector.
std::vector<uint8_t> EncodeColour(const std::vector<uint8_t>& bgr, uint32_t width, uint32_t height, int quality) {
    std::vector<uint8_t> out(1 << 22);
    CBgrRows rows({bgr.data(), ptrdiff_t(width) * 3, width, height});
    const int32_t length = EncodeColourJpeg(rows, width, height, quality, 300, out.data(), out.size());
    out.resize(length > 0 ? size_t(length) : 0);
    return out;
}

// Every FF of the entropy-coded data is followed by 00.
bool Stuffed(const std::vector<uint8_t>& stream, size_t header) {
    // The scan stops before the last two bytes, as the FF of the end marker is not data. The last
    // data byte is still covered: if it is an unstuffed FF, the FF of the marker follows it and
    // the check fails.
    for (size_t i = header; i + 2 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] != 0x00) return false;
    return stream.size() >= 2 && stream[stream.size() - 2] == 0xFF && stream.back() == 0xD9;
}

// ---- Tests --------------------------------------------------------------------------------

// The reference stream of an 8 x 8 block of mid grey at quality 75 and 200 dpi, written out
// from the standard's tables: start of image, JFIF at 200 dpi, Table K.1 scaled to quality 75 in
// zig-zag order, the 8 x 8 frame, Tables K.3 and K.5, the scan header, the single data byte
// 2B (DC size 0 as 00, end of block 1010, two padding 1-bits), end of image.
const uint8_t kMidGreyStream[331] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x01, 0x00, 0xC8, 0x00, 0xC8, 0x00,
    0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07, 0x07, 0x07, 0x09, 0x09, 0x08,
    0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12, 0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F, 0x1E, 0x1D, 0x1A,
    0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20, 0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29, 0x2C, 0x30, 0x31, 0x34,
    0x34, 0x34, 0x1F, 0x27, 0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00,
    0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x1F, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0A, 0x0B, 0xFF, 0xC4, 0x00, 0xB5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04,
    0x00, 0x00, 0x01, 0x7D, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84,
    0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5,
    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6,
    0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6,
    0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFF, 0xDA, 0x00, 0x08, 0x01,
    0x01, 0x00, 0x00, 0x3F, 0x00, 0x2B, 0xFF, 0xD9,
};

// Samples of 128 become 0 after the level shift, so all coefficients are zero and the data is a
// single byte. The length is compared first so that the loop stays inside both arrays.
TEST(JpegStream, MidGreyBlockIsTheReferenceVector) {
    const std::vector<uint8_t> grey(64, 128);
    const auto stream = EncodeGrey(grey, 8, 8, 75, 200);
    ASSERT_EQ(stream.size(), sizeof kMidGreyStream);
    for (size_t i = 0; i < sizeof kMidGreyStream; ++i) EXPECT_EQ(stream[i], kMidGreyStream[i]) << "byte " << i;
}

TEST(JpegStream, HeaderFieldsAndQuantisationTablesByQuality) {
    const auto grey = fixtures::MakeScene(1728, 9, 1);
    // The qualities 49, 50 and 51 lie on both sides of the change of formula, with scales of 102,
    // 100 and 98; 1 and 99 are the ends of the accepted range.
    for (int quality : {1, 10, 25, 49, 50, 51, 75, 95, 99}) {
        SCOPED_TRACE(quality);
        const auto stream = EncodeGrey(grey, 1728, 9, quality, 200);
        ASSERT_FALSE(stream.empty());
        // The offsets follow from the fixed header: 2 bytes for the start marker, 18 for the JFIF
        // segment and 69 for the one quantisation table put the frame header at 0x59, and its
        // height follows 5 bytes later. 1728 is 0x06C0, high byte first.
        EXPECT_EQ(stream[0x5E], 0x00);  // height 9
        EXPECT_EQ(stream[0x5F], 0x09);
        EXPECT_EQ(stream[0x60], 0x06);  // width 1728
        EXPECT_EQ(stream[0x61], 0xC0);
        const auto decoded = fixtures::DecodeJpeg(stream.data(), stream.size());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.densityX, 200);
        EXPECT_EQ(decoded.densityY, 200);
        for (int k = 0; k < 64; ++k) ASSERT_EQ(decoded.quantisation[0][k], ScaledK1(k, quality)) << k;
    }
}

TEST(JpegStream, QualityCornersOfBothTables) {
    for (Component component : {Component::Luminance, Component::Chrominance}) {
        // At quality 1 the scale is 5000, so even an entry of 10 becomes 500 and is held at 255,
        // with the reciprocal 32768 / 255 cut to 128. At 99 the scale is 2: an entry of 75 or more
        // gives 2 and a smaller one gives 1.
        const auto& lowest = QuantTableFor(component, 1);
        const auto& highest = QuantTableFor(component, 99);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(lowest.values[i], 255);
            EXPECT_EQ(lowest.reciprocals[i], 128);
            EXPECT_TRUE(highest.values[i] == 1 || highest.values[i] == 2);
            EXPECT_EQ(highest.reciprocals[i], 32768 / highest.values[i]);
        }
    }
    // Quality 50 carries Table K.2 itself: read back from a colour stream in natural order.
    const auto bgr = fixtures::MakeScene(16, 16, 3);
    // At quality 50 the scale is 100, and (entry * 100 + 50) / 100 returns the entry itself, so
    // the unscaled tables can be read from the stream.
    const auto stream = EncodeColour(bgr, 16, 16, 50);
    const auto decoded = fixtures::DecodeJpeg(stream.data(), stream.size());
    ASSERT_TRUE(decoded.ok);
    // These are the first two rows of the chrominance table. The loop from 32 covers its lower
    // four rows, which are 99 throughout.
    const int k2[16] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(decoded.quantisation[1][k], k2[k]) << k;
    for (int k = 32; k < 64; ++k) EXPECT_EQ(decoded.quantisation[1][k], 99) << k;
    for (int k = 0; k < 64; ++k) EXPECT_EQ(decoded.quantisation[0][k], kK1[k]) << k;
}

TEST(JpegStream, StuffWordInsertsZeroAfterEveryFf) {
    struct Case {
        uint32_t word;
        std::vector<uint8_t> bytes;
        uint32_t inserted;
    };
    // The word is written from its highest byte down. The return value counts the inserted bits, 8
    // for each FF, so a caller can keep its position in the stream: 0x00FF00FF has two and returns
    // 16. A zero byte already in the word does not stand in for the inserted one.
    const Case cases[] = {
        {0x12345678, {0x12, 0x34, 0x56, 0x78}, 0},
        {0xFF123456, {0xFF, 0x00, 0x12, 0x34, 0x56}, 8},
        {0x123456FF, {0x12, 0x34, 0x56, 0xFF, 0x00}, 8},
        {0x00FF00FF, {0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00}, 16},
        {0xFFFFFFFF, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}, 32},
        {0xFEFF7F80, {0xFE, 0xFF, 0x00, 0x7F, 0x80}, 8},
    };
    for (const Case& c : cases) {
        // Four FF bytes are the worst case and need all eight bytes of room.
        uint8_t out[8] = {};
        EXPECT_EQ(JpegStuffWord(c.word, out), c.inserted) << std::hex << c.word;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << std::hex << c.word;
    }
}

// This noise block's data ends in an FF byte (part of it the 1-bits of the padding): it is
// stuffed like every other.
TEST(JpegStream, FfAtTheVeryEndOfTheDataIsStuffed) {
    // Both the noise and the quality decide which bits come last. Changing either can move the FF
    // away from the end, and the two checks on the tail then fail.
    const auto grey = fixtures::MakeNoise(64, 50);
    const auto stream = EncodeGrey(grey, 8, 8, 50);
    ASSERT_GT(stream.size(), 4u);
    // The last four bytes are the data byte FF, its stuffed 00 and the end marker FF D9.
    EXPECT_EQ(stream[stream.size() - 4], 0xFF);
    EXPECT_EQ(stream[stream.size() - 3], 0x00);
    const auto decoded = fixtures::DecodeJpeg(stream);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.warnings, 0);
    // The stuffed byte must not disturb the block itself, so its coefficients are compared as
    // well.
    EXPECT_EQ(fixtures::ReadJpegCoefficients(stream.data(), stream.size())[0],
              ReferenceCoefficients(grey, 8, 1, 1, QuantFromDecoder(decoded).luminance));
}

TEST(JpegStream, UniformMidGreyCodesEveryBlockAsDcZeroAndEndOfBlock) {
    // The page is 3 x 2 blocks. Each has a DC of 0, so the difference from the block before is
    // also 0 and the blocks code alike.
    const std::vector<uint8_t> grey(24 * 16, 128);
    const auto stream = EncodeGrey(grey, 24, 16, 75);
    // Six blocks of 6 bits each (00 1010): 36 bits, padded with 1-bits to 5 bytes.
    const std::vector<uint8_t> data(stream.begin() + kGreyHeaderSize, stream.end() - 2);
    // The pattern 001010 repeated six times reads 00101000 10100010 10001010 00101000 1010, and
    // four 1-bits complete the last byte to AF.
    EXPECT_EQ(data, (std::vector<uint8_t>{0x28, 0xA2, 0x8A, 0x28, 0xAF}));
}

// Coefficients read back by libjpeg equal the integer flow: block order, padding, DC
// prediction, zero runs (with ZRL), end-of-block and stuffing all have to be right for that.
TEST(JpegStream, GreyCoefficientsAreTheIntegerFlowsOwn) {
    struct Case {
        const char* name;
        uint32_t width, height;
        std::vector<uint8_t> grey;
        int quality;
    };
    // The sizes reach different paddings: 203 leaves 3 columns over, width 1 repeats one column
    // seven times, and 17 rows need a third row of blocks that holds one real row. Quality 99
    // keeps coefficients large, while quality 10 leaves few nonzero ones and so long runs.
    const std::vector<Case> cases = {
        {"scene", 203, 91, fixtures::MakeScene(203, 91, 1), 75},
        {"noise, last coefficient set", 40, 24, fixtures::MakeNoise(40 * 24), 99},
        {"noise, a block row of several kilobytes", 720, 16, fixtures::MakeNoise(720 * 16, 3), 99},
        {"sparse, long zero runs", 64, 64, fixtures::MakeScene(64, 64, 1, 3), 10},
        {"width 1", 1, 17, fixtures::MakeNoise(17), 90},
        {"17 rows", 9, 17, fixtures::MakeScene(9, 17, 1), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = EncodeGrey(c.grey, c.width, c.height, c.quality);
        ASSERT_FALSE(stream.empty());
        EXPECT_TRUE(Stuffed(stream, kGreyHeaderSize));
        const auto decoded = fixtures::DecodeJpeg(stream.data(), stream.size());
        ASSERT_TRUE(decoded.ok);
        // libjpeg recovers from damaged data with a warning and carries on, so a successful decode
        // is not enough by itself.
        EXPECT_EQ(decoded.warnings, 0);
        const auto read = fixtures::ReadJpegCoefficients(stream.data(), stream.size());
        ASSERT_EQ(read.size(), 1u);
        // PadGrey sets this, and stride / 8 then gives the number of blocks in a row.
        uint32_t stride;
        const auto plane = PadGrey(c.grey, c.width, c.height, stride);
        const auto expected =
            ReferenceCoefficients(plane, stride, stride / 8, (c.height + 7) / 8, QuantFromDecoder(decoded).luminance);
        ASSERT_EQ(read[0].size(), expected.size());
        EXPECT_EQ(read[0], expected);
    }
}

TEST(JpegStream, ColourCoefficientsFollowTheMcuOrderAndConversion) {
    struct Case {
        uint32_t width, height;
        int quality;
    };
    // A size of 17 x 17 spills one pixel into a second unit both ways: 32 x 32 luma, 4 x 4 blocks,
    // with 2 x 2 blocks for each chroma plane. A single pixel still needs a whole 16 x 16 unit.
    for (const Case& c : {Case{17, 17, 75}, Case{28, 9, 95}, Case{101, 53, 30}, Case{1, 1, 50}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const auto bgr = fixtures::MakeScene(c.width, c.height, 3, c.width);
        const auto stream = EncodeColour(bgr, c.width, c.height, c.quality);
        ASSERT_FALSE(stream.empty());
        EXPECT_TRUE(Stuffed(stream, kColourHeaderSize));
        const auto decoded = fixtures::DecodeJpeg(stream.data(), stream.size());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.warnings, 0);
        const Natural quant = QuantFromDecoder(decoded);
        const Planes planes = ReferencePlanes(bgr, c.width, c.height);
        const auto read = fixtures::ReadJpegCoefficients(stream.data(), stream.size());
        ASSERT_EQ(read.size(), 3u);
        const uint32_t lumaBlocksWide = planes.lumaWidth / 8, lumaBlocksHigh = planes.lumaHeight / 8;
        // The stream interleaves the components unit by unit, four luma blocks and then one of
        // each chroma, but the coefficients are compared per plane in rows of blocks. A block
        // coded out of turn therefore appears at the wrong place here.
        EXPECT_EQ(read[0],
                  ReferenceCoefficients(planes.y, planes.lumaWidth, lumaBlocksWide, lumaBlocksHigh, quant.luminance));
        EXPECT_EQ(read[1], ReferenceCoefficients(planes.cb, planes.lumaWidth / 2, lumaBlocksWide / 2,
                                                 lumaBlocksHigh / 2, quant.chrominance));
        EXPECT_EQ(read[2], ReferenceCoefficients(planes.cr, planes.lumaWidth / 2, lumaBlocksWide / 2,
                                                 lumaBlocksHigh / 2, quant.chrominance));
    }
}

TEST(JpegStream, WhiteAndBlackColourPixels) {
    // White has luma 254 because the three products are each cut before they are added. Both
    // colours have neutral chroma: for white the cut products of Cb sum to 1, which the shift
    // turns into 0, leaving 128.
    for (const auto& [value, luma] : {std::pair{255, 254}, std::pair{0, 0}}) {
        const std::vector<uint8_t> bgr(16 * 16 * 3, uint8_t(value));
        const Planes planes = ReferencePlanes(bgr, 16, 16);
        // These three checks test the reference conversion itself, on which the colour coefficient
        // test relies.
        EXPECT_EQ(planes.y[0], luma);
        EXPECT_EQ(planes.cb[0], 128);
        EXPECT_EQ(planes.cr[0], 128);
        const auto stream = EncodeColour(bgr, 16, 16, 90);
        const auto decoded = fixtures::DecodeJpeg(stream.data(), stream.size());
        ASSERT_TRUE(decoded.ok);
        // The decoded value is held against the luma of the stream, not the original 255; the
        // tolerance of 1 covers rounding in the coding and decoding.
        for (uint8_t v : decoded.pixels) EXPECT_NEAR(v, luma, 1);
    }
}

// Decoded pixels stay about as close to the image as libjpeg's own encoding at the same
// quality; the margin allows for the fast DCT and the fixed-point colour conversion.
TEST(JpegStream, DecodedPixelsWithinTheQualitysError) {
    const uint32_t width = 211, height = 97;
    const auto grey = fixtures::MakeScene(width, height, 1);
    // The colour encoder takes blue first, while libjpeg's encoder and the decoded pixels have red
    // first. Both orders are kept, and the comparisons use the red-first one.
    const auto rgb = fixtures::BgrToRgb(fixtures::MakeScene(width, height, 3));
    const auto bgr = fixtures::BgrToRgb(rgb);
    for (int quality : {10, 25, 50, 75, 90, 95}) {
        SCOPED_TRACE(quality);
        const auto ours = fixtures::DecodeJpeg(EncodeGrey(grey, width, height, quality));
        const auto reference = fixtures::DecodeJpeg(fixtures::EncodeWithLibjpeg(grey, width, height, 1, quality));
        ASSERT_TRUE(ours.ok && reference.ok);
        const double greyDb = fixtures::Psnr(ours.pixels, grey),
                     greyReferenceDb = fixtures::Psnr(reference.pixels, grey);
        // The limit is relative to libjpeg at the same quality, so it follows what each quality
        // can achieve. The fixed floor below it catches the case where both results are poor,
        // which a relative limit alone would accept.
        EXPECT_GT(greyDb, greyReferenceDb - 1.5) << greyReferenceDb;
        EXPECT_GT(greyDb, 24.0);

        const auto oursColour = fixtures::DecodeJpeg(EncodeColour(bgr, width, height, quality));
        const auto referenceColour = fixtures::DecodeJpeg(fixtures::EncodeWithLibjpeg(rgb, width, height, 3, quality));
        ASSERT_TRUE(oursColour.ok && referenceColour.ok);
        const double colourDb = fixtures::Psnr(oursColour.pixels, rgb);
        const double colourReferenceDb = fixtures::Psnr(referenceColour.pixels, rgb);
        EXPECT_GT(colourDb, colourReferenceDb - 1.5) << colourReferenceDb;
        // The colour floor is lower than the grey one, since chroma is also stored at half
        // resolution.
        EXPECT_GT(colourDb, 22.0);
    }
}

// A stream of length L fits exactly L bytes; one byte less fails, and nothing is written past
// the capacity given.
TEST(JpegStream, TooSmallBufferFailsWithoutWritingPastIt) {
    const auto grey = fixtures::MakeNoise(64 * 40);
    const auto reference = EncodeGrey(grey, 64, 40, 95);
    ASSERT_FALSE(reference.empty());
    const size_t length = reference.size();
    // The capacities stop the encoder at different stages: one or two bytes short cuts into the
    // end marker, half the length falls in the coded data, two bytes past the header leaves hardly
    // any room for data, and 10 and 0 do not even hold the header.
    for (size_t capacity : {length, length - 1, length - 2, length / 2, kGreyHeaderSize + 2, size_t{10}, size_t{0}}) {
        SCOPED_TRACE(capacity);
        // The 64 bytes after the capacity carry a known pattern, so a write past the limit shows
        // up as a changed byte without touching memory the test does not own.
        std::vector<uint8_t> out(capacity + 64, 0xA5);
        CGreyRows rows({grey.data(), 64, 64, 40});
        const int32_t result = EncodeGreyJpeg(rows, 64, 40, 95, 200, out.data(), capacity);
        if (capacity >= length) {
            ASSERT_EQ(result, int32_t(length));
            EXPECT_TRUE(std::equal(reference.begin(), reference.end(), out.begin()));
        } else {
            EXPECT_EQ(result, kNoMemory);
        }
        // Only the bytes past the capacity are checked. After a failure those before it may hold
        // part of a stream and mean nothing.
        EXPECT_TRUE(std::all_of(out.begin() + capacity, out.end(), [](uint8_t v) { return v == 0xA5; }));
    }
}

// The pair transform (AVX2 where the processor has it) and the single-block one, which codes
// the pair where it has not, put each block's coefficients, magnitudes and mask in its half.
TEST(JpegBlockTransform, PairAndSingleBlocksAgreeInEitherHalf) {
    struct Case {
        const char* name;
        std::vector<uint8_t> samples;  // 8 rows of 32
        int quality;
    };
    // Samples alternate between 0 and 255 in runs of three, and the pattern is reversed between
    // some rows, which drives the transform to large values of both signs.
    std::vector<uint8_t> extremes(32 * 8);
    for (size_t i = 0; i < extremes.size(); ++i) extremes[i] = ((i / 3) ^ (i / 32)) % 2 ? 255 : 0;
    const std::vector<Case> cases = {
        {"noise", fixtures::MakeNoise(32 * 8, 5), 99},
        {"scene", fixtures::MakeScene(32, 8, 1, 2), 75},
        {"black and white", extremes, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both transforms are given this same reordered array. The type must be unsigned: a
        // divisor of 1, which quality 99 uses, has the reciprocal 32768, one more than a signed
        // 16-bit value can hold.
        std::array<uint16_t, 64> reciprocals;
        ToTransposed(QuantTableFor(Component::Luminance, c.quality), reciprocals);
        const uint8_t* first = c.samples.data();
        // With rows of 32 samples, offset 8 is the block next to the first and offset 24 the last
        // one that fits. The second distance shows that the pair transform does not assume its two
        // blocks are adjacent.
        for (const uint8_t* second : {first + 8, first + 24}) {  // neighbours, and apart
            QuantisedPair pair, single;
            TransformBlockPair(first, second, 32, reciprocals.data(), pair);
            // The last argument chooses the half to fill. Both calls have to run before the
            // comparison, which covers 128 entries, 64 for each block.
            TransformBlock(first, 32, reciprocals.data(), single, 0);
            TransformBlock(second, 32, reciprocals.data(), single, 1);
            EXPECT_TRUE(std::equal(pair.bits, pair.bits + 128, single.bits));
            EXPECT_TRUE(std::equal(pair.magnitudes, pair.magnitudes + 128, single.magnitudes));
            // The masks are compared as well as the values, because a wrong mask would make
            // coefficients appear or vanish even where the values agree.
            EXPECT_EQ(pair.nonZero[0], single.nonZero[0]);
            EXPECT_EQ(pair.nonZero[1], single.nonZero[1]);
        }
    }
}

TEST(JpegStream, ArgumentErrors) {
    const std::vector<uint8_t> grey(64, 1);
    uint8_t out[1024];
    // The rows describe a valid 8 x 8 image throughout, so each refusal comes from the arguments
    // alone. Qualities 0 and 100 are the first values outside 1 to 99.
    CGreyRows rows({grey.data(), 8, 8, 8});
    EXPECT_EQ(EncodeGreyJpeg(rows, 8, 8, 0, 200, out, sizeof out), kBadQuality);
    EXPECT_EQ(EncodeGreyJpeg(rows, 8, 8, 100, 200, out, sizeof out), kBadQuality);
    EXPECT_EQ(EncodeGreyJpeg(rows, 0, 8, 50, 200, out, sizeof out), kEmptyImage);
    EXPECT_EQ(EncodeGreyJpeg(rows, 8, 0, 50, 200, out, sizeof out), kEmptyImage);
    // The frame header stores the width in 16 bits, so 65535 is the largest it can express. The
    // refusal has to come before any row is read, since the source is only 8 pixels wide.
    EXPECT_EQ(EncodeGreyJpeg(rows, 65536, 8, 50, 200, out, sizeof out), kEmptyImage);
}

}  // namespace
