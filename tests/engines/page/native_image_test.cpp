// A page-scanner side's native image built from its transferred lines, per sensor and document:
// every byte against the layout's own formula over a small buffer whose bytes all differ, the
// header's width and height, and the buffers refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

#include "imaging/Dib.h"
#include "page/images/NativeImage.h"
#include "page/images/SliceTransfer.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kLineBytes = 12;  // four pixels of three samples
constexpr uint32_t kLines = 4;
constexpr uint32_t kPixels = kLineBytes / 3;

uint8_t In(uint32_t line, uint32_t byte) { return uint8_t(line * 16 + byte); }
uint8_t Not(uint8_t value) { return uint8_t(255 - value); }

// A native image buffer: header, palette and the lines, line l byte p = l * 16 + p.
std::vector<BYTE> Buffer(uint32_t lineBytes = kLineBytes, uint32_t lines = kLines) {
    std::vector<BYTE> buffer(page::kNativeHeaderBytes + size_t(lineBytes) * lines);
    imaging::BitmapInfoHeader header;
    header.width = int32_t(lineBytes);
    header.height = int32_t(lines);
    header.bitCount = 8;
    header.imageSize = lineBytes * lines;
    imaging::WriteDibHeader(buffer.data(), header);
    for (uint32_t l = 0; l < lines; ++l)
        for (uint32_t p = 0; p < lineBytes; ++p) buffer[page::kNativeHeaderBytes + l * lineBytes + p] = In(l, p);
    return buffer;
}

struct LayoutCase {
    const char* name;
    page::NativeLayout layout;
    uint32_t width, height;  // of the image
    // The expected byte at (row, column) of the image, rows as stored.
    std::function<uint8_t(uint32_t row, uint32_t column)> at;
};
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

const LayoutCase kLayouts[] = {
    // Line i becomes column H - 1 - i, byte j row W - 1 - j, whichever side.
    {"grey cheque front",
     {false, false, true},
     kLines,
     kLineBytes,
     [](uint32_t r, uint32_t c) { return Not(In(kLines - 1 - c, kLineBytes - 1 - r)); }},
    {"grey card rear",
     {false, false, false},
     kLines,
     kLineBytes,
     [](uint32_t r, uint32_t c) { return Not(In(kLines - 1 - c, kLineBytes - 1 - r)); }},
    // A page's lines stay rows; the front's turned half round.
    {"grey page rear", {false, true, false}, kLineBytes, kLines, [](uint32_t r, uint32_t c) { return Not(In(r, c)); }},
    {"grey page front",
     {false, true, true},
     kLineBytes,
     kLines,
     [](uint32_t r, uint32_t c) { return Not(In(kLines - 1 - r, kLineBytes - 1 - c)); }},
    // Three planes in each row: samples 0, 1, 2 of every pixel; the front's from the last line,
    // the third samples first, each third in reverse pixel order.
    {"interleaved page rear",
     {true, true, false},
     kLineBytes,
     kLines,
     [](uint32_t r, uint32_t c) { return Not(In(r, 3 * (c % kPixels) + c / kPixels)); }},
    {"interleaved page front",
     {true, true, true},
     kLineBytes,
     kLines,
     [](uint32_t r, uint32_t c) {
         return Not(In(kLines - 1 - r, 3 * (kPixels - 1 - c % kPixels) + (2 - c / kPixels)));
     }},
    // Mirrored sides (the Tavik's): the front only flipped top to bottom, the rear mirrored.
    {"mirrored grey page front",
     {false, true, true, true},
     kLineBytes,
     kLines,
     [](uint32_t r, uint32_t c) { return Not(In(kLines - 1 - r, c)); }},
    {"mirrored grey page rear",
     {false, true, false, true},
     kLineBytes,
     kLines,
     [](uint32_t r, uint32_t c) { return Not(In(r, kLineBytes - 1 - c)); }},
    {"mirrored interleaved page front",
     {true, true, true, true},
     kLineBytes,
     kLines,
     [](uint32_t r, uint32_t c) { return Not(In(kLines - 1 - r, 3 * (c % kPixels) + c / kPixels)); }},
    {"mirrored interleaved page rear",
     {true, true, false, true},
     kLineBytes,
     kLines,
     [](uint32_t r, uint32_t c) { return Not(In(r, 3 * (kPixels - 1 - c % kPixels) + (2 - c / kPixels))); }},
    // Three planes of P rows stacked, samples 2, 1, 0, each turned a quarter round.
    {"interleaved cheque",
     {true, false, true},
     kLines,
     kLineBytes,
     [](uint32_t r, uint32_t c) {
         const uint32_t plane = r / kPixels, row = r % kPixels;
         return Not(In(kLines - 1 - c, 3 * (kPixels - 1 - row) + (2 - plane)));
     }},
};

class NativeImageLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(NativeImageLayout, PutsEveryByteWhereItsLayoutSays) {
    const LayoutCase& c = GetParam();
    const std::vector<BYTE> buffer = Buffer();
    std::vector<BYTE> image(buffer.size(), 0xAA);
    ASSERT_TRUE(page::BuildNativeImage(buffer.data(), c.layout, image.data(), image.size()));
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image.data());
    EXPECT_EQ(header.width, int32_t(c.width));
    EXPECT_EQ(header.height, int32_t(c.height));
    EXPECT_EQ(header.imageSize, kLineBytes * kLines);
    // The grey palette comes along.
    EXPECT_EQ(std::memcmp(image.data() + imaging::kDibHeaderSize, buffer.data() + imaging::kDibHeaderSize, 1024), 0);
    const BYTE* pixels = image.data() + page::kNativeHeaderBytes;
    for (uint32_t r = 0; r < c.height; ++r)
        for (uint32_t col = 0; col < c.width; ++col)
            ASSERT_EQ(pixels[r * c.width + col], c.at(r, col)) << "row " << r << " column " << col;
}

INSTANTIATE_TEST_SUITE_P(SensorsAndDocuments, NativeImageLayout, ::testing::ValuesIn(kLayouts));

// Nothing is written for an image that does not fit, lines that do not split into three samples,
// turned rows that are not whole words, or a header of other than 8-bit lines.
TEST(NativeImage, RefusesWhatItCannotBuildWhole) {
    struct Refusal {
        const char* name;
        std::vector<BYTE> buffer;
        page::NativeLayout layout;
        size_t capacity;
    };
    std::vector<BYTE> deep = Buffer();
    imaging::BitmapInfoHeader header = imaging::ReadDibHeader(deep.data());
    header.bitCount = 24;
    imaging::WriteDibHeader(deep.data(), header);
    const std::vector<BYTE> whole = Buffer();
    const Refusal refusals[] = {
        {"one byte short", whole, {false, false, true}, whole.size() - 1},
        {"no room for the header", whole, {false, true, true}, page::kNativeHeaderBytes - 1},
        {"lines of 10 bytes in threes", Buffer(10, 4), {true, true, true}, 4096},
        {"turned rows of 6 bytes", Buffer(12, 6), {false, false, true}, 4096},
        {"24-bit lines", deep, {false, false, true}, 4096},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<BYTE> image(4096, 0xAA);
        EXPECT_FALSE(page::BuildNativeImage(r.buffer.data(), r.layout, image.data(), r.capacity));
        EXPECT_EQ(image[0], 0xAA);
    }
}

}  // namespace
}  // namespace sorvel::test
