// The PNG writer: pixel-exact round trips through libpng, BMP file rows read with their padding,
// the compression level's limits, and refused inputs.
#include <gtest/gtest.h>

#include <vector>

#include "support/images/ImageFixtures.h"
#include "imaging/PngWriter.h"
#include "platform/virtual_memory.h"

namespace {

struct Png {
    bool ok = false;
    std::vector<BYTE> bytes;
};

// Starts the length at 99 and the buffer at null, so a refusal must set the length to 0 and leave
// the buffer null. On success the region is copied and then released by the caller.
Png Encode(const std::vector<uint8_t>& image, bool packed, int level) {
    BYTE* buffer = nullptr;
    uint32_t length = 99;
    Png png;
    png.ok = EncodePngToMemory(image.data(), packed, level, &buffer, &length);
    if (png.ok) {
        png.bytes.assign(buffer, buffer + length);
        EXPECT_TRUE(VirtualFree(buffer, 0, MEM_RELEASE));
    } else {
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(buffer, nullptr);
    }
    return png;
}

TEST(PngWriter, RoundTripsPixelForPixel) {
    struct Case {
        uint32_t width, height;
        int bitCount;
        bool packed;
    };
    // Odd widths make padding matter: 5 grey pixels fill 8 bytes and 3 colour pixels, 9 bytes,
    // fill 12. Padding taken for pixels would shear the decoded image.
    const Case cases[] = {
        {203, 17, 8, true}, {61, 9, 24, true}, {1, 1, 8, true},
        {1, 1, 24, true},   {5, 4, 8, false},  {3, 6, 24, false},  // BMP files: rows padded to 4 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bitCount
                                        << (c.packed ? " DIB" : " BMP"));
        const int channels = c.bitCount / 8;
        const auto pixels = fixtures::MakeNoise(size_t(c.width) * c.height * channels, c.width);
        const auto image = c.packed ? fixtures::MakeDib(pixels, c.width, c.height, c.bitCount)
                                    : fixtures::MakeBmpFile(pixels, c.width, c.height, c.bitCount);
        const Png png = Encode(image, c.packed, 6);
        ASSERT_TRUE(png.ok);
        const auto decoded = fixtures::DecodePng(png.bytes.data(), png.bytes.size(), channels == 3);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        // DIB pixels are stored blue first and the decoder returns red first, so colour is
        // reordered before comparing.
        EXPECT_EQ(decoded.pixels, channels == 3 ? fixtures::BgrToRgb(pixels) : pixels);
    }
}

TEST(PngWriter, LevelIsLimitedToZeroToNine) {
    const auto image = fixtures::MakeDib(fixtures::MakeScene(64, 64, 1), 64, 64, 8);
    // Level 0 stores without compressing, so on the same image it must come out larger than level
    // 9.
    const Png stored = Encode(image, true, 0), best = Encode(image, true, 9);
    ASSERT_TRUE(stored.ok && best.ok);
    EXPECT_GT(stored.bytes.size(), best.bytes.size());
    EXPECT_EQ(Encode(image, true, -3).bytes, stored.bytes);
    EXPECT_EQ(Encode(image, true, 12).bytes, best.bytes);
}

TEST(PngWriter, RefusedInputs) {
    // 128 bytes, enough for 8 x 4 pixels even at 32 bits.
    const auto pixels = fixtures::MakeNoise(8 * 4 * 4);
    auto deep = fixtures::MakeDib(pixels, 8, 4, 24);
    // The bit count is at offset 14 of the info header, which a packed DIB starts with.
    deep[14] = 32;  // 32 bits per pixel
    auto notBmp = fixtures::MakeBmpFile(pixels, 8, 4, 8);
    notBmp[0] = 'X';
    auto compressed = fixtures::MakeBmpFile(pixels, 8, 4, 8);
    // In a file the 14-byte file header comes first; the compression field is 16 bytes into the
    // info header.
    compressed[14 + 16] = 1;  // run-length coded
    // Only the first image is a packed DIB, the others are files, so the flag is chosen by
    // address.
    for (const auto* image : {&deep, &notBmp, &compressed}) EXPECT_FALSE(Encode(*image, image == &deep, 6).ok);
    uint32_t length = 5;
    BYTE* untouched = reinterpret_cast<BYTE*>(0x10);
    EXPECT_FALSE(EncodePngToMemory(nullptr, true, 6, &untouched, &length));
    EXPECT_EQ(length, 0u);
    // On null input only the length is reset; the caller's pointer keeps its value.
    EXPECT_EQ(untouched, reinterpret_cast<BYTE*>(0x10));
}

// A BMP of a given size is checked before a row is read.
TEST(PngWriter, BmpFileIsCheckedAgainstItsSize) {
    const auto bmp = fixtures::MakeBmpFile(fixtures::MakeNoise(10 * 6), 10, 6, 8);  // rows of 12 bytes
    imaging::BitmapSource source;
    EXPECT_TRUE(imaging::ReadBitmapSource(bmp.data(), false, bmp.size(), source));
    // Rows are stored bottom up, so reading from the top steps back by one padded row.
    EXPECT_EQ(source.rowStep, -12);
    // One byte short of the last row, one short of both headers (14 + 40), and one short of the
    // file header.
    for (size_t size : {bmp.size() - 1, size_t{14 + 39}, size_t{13}})
        EXPECT_FALSE(imaging::ReadBitmapSource(bmp.data(), false, size, source)) << size;
    auto farOffset = bmp;
    // Makes the offset 65535 in a file of 1150 bytes.
    farOffset[10] = 0xFF;  // pixel offset beyond the data
    farOffset[11] = 0xFF;
    EXPECT_FALSE(imaging::ReadBitmapSource(farOffset.data(), false, farOffset.size(), source));
}

}  // namespace
