// Head geometry, the nozzle table and the column conversions, pinned byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "PrintFixtures.h"
#include "print/HeadFormats.h"
#include "print/HeadGeometry.h"
#include "print/NozzleTable.h"

namespace {

using print::HeadType;

TEST(HeadGeometry, TheThreeHeads) {
    struct Case {
        HeadType type;
        uint32_t lines;
        int rows, rowsUsed, bytesPerColumn, columns, dotsPerMetre;
        size_t bufferBytes;
    } cases[] = {
        {HeadType::HP96, 0, 12, 12, 2, 2048, 3780, 4096},
        {HeadType::HP51645, 0, 100, 100, 44, 3616, 7874, 159104},
        {HeadType::HP51645, 1, 100, 25, 44, 3616, 7874, 159104},
        {HeadType::HP51645, 2, 100, 50, 44, 3616, 7874, 159104},
        {HeadType::HP51645, 9, 100, 100, 44, 3616, 7874, 159104},  // never more rows than the head has
        {HeadType::Olivetti, 0, 75, 75, 10, 1504, 5905, 15040},
    };
    for (const Case& c : cases) {
        const print::HeadGeometry g = print::GeometryOf(c.type, c.lines);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.rowsUsed, c.rowsUsed) << c.lines;
        EXPECT_EQ(g.bytesPerColumn, c.bytesPerColumn);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.dotsPerMetre, c.dotsPerMetre);
        EXPECT_EQ(g.BufferBytes(), c.bufferBytes);
    }
    const print::HeadGeometry hp = print::GeometryOf(HeadType::HP51645, 0);
    EXPECT_EQ(hp.MillimetresToColumns(10), 78);
    EXPECT_EQ(hp.PixelsToMillimetres(120), 15);
}

TEST(NozzleTable, CheckRows) {
    struct Case {
        int row;
        print::NozzleBit nozzles[3];
    } cases[] = {
        {0, {{1, 1}, {9, 2}, {16, 1}}},
        {1, {{2, 2}, {9, 1}, {17, 2}}},
        {13, {{8, 2}, {15, 3}, {1, 4}}},
        {99, {{7, 14}, {14, 13}, {22, 14}}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(print::kHP51645NozzleTable[3 * c.row + i], c.nozzles[i]) << c.row << "/" << i;
    // Every nozzle has a bit of its own, even nozzles in 0x5555, odd ones in 0xAAAA.
    std::vector<bool> seen(22 * 16, false);
    for (int n = 0; n < print::kHP51645Nozzles; ++n) {
        const print::NozzleBit b = print::kHP51645NozzleTable[n];
        const uint16_t mask = static_cast<uint16_t>(1u << (b.bit - 1));
        EXPECT_NE(mask & (n % 2 == 0 ? print::kEvenNozzleMask : print::kOddNozzleMask), 0) << n;
        EXPECT_FALSE(seen[(b.word - 1) * 16 + b.bit - 1]) << n;
        seen[(b.word - 1) * 16 + b.bit - 1] = true;
    }
}

struct Hp51645 : ::testing::Test {
    print::HeadGeometry head = print::GeometryOf(HeadType::HP51645, 0);
    std::vector<uint8_t> buffer = std::vector<uint8_t>(head.BufferBytes(), 0);
    uint32_t dots = 0;
    uint16_t Word(int column, int word) const {
        const size_t at = static_cast<size_t>(column) * 44 + 2 * word;
        return static_cast<uint16_t>(buffer[at] | buffer[at + 1] << 8);
    }
    std::vector<size_t> InkedBytes() const {
        std::vector<size_t> at;
        for (size_t i = 0; i < buffer.size(); ++i)
            if (buffer[i] != 0) at.push_back(i);
        return at;
    }
};

TEST_F(Hp51645, OneDotOfRowZeroFiresItsThreeNozzlesOddNozzleFirst) {
    const auto dib = printtest::MakeMonoDib(8, 100, {{0, 0}});
    const auto image = print::PrintBitmap::FromDib(dib.data(), dib.size());
    ASSERT_TRUE(image);
    int length = -1;
    ASSERT_TRUE(print::FormatHP51645Bitmap(head, {}, buffer, *image, {10, 0, false, false, 0}, dots, &length));
    EXPECT_EQ(dots, 3u);
    // Position 10 mm is column 78: nozzle 1 (word 9, bit 2) in column 78, nozzles 0 and 2
    // (words 1 and 16, bit 1) in column 78 + 32.
    EXPECT_EQ(InkedBytes(), (std::vector<size_t>{78 * 44 + 16, 110 * 44 + 0, 110 * 44 + 30}));
    EXPECT_EQ(buffer[78 * 44 + 16], 0x02);
    EXPECT_EQ(buffer[110 * 44 + 0], 0x01);
    EXPECT_EQ(buffer[110 * 44 + 30], 0x01);
    EXPECT_EQ(length, (0 + 78 + 1) * 254 / 2000);
}

TEST_F(Hp51645, QualityAndRotationChooseTheNozzles) {
    struct Case {
        uint8_t quality, rotation;
        std::vector<int> nozzles;  // of row 5
    } cases[] = {
        {255, 0, {15, 16, 17}}, {3, 1, {15, 16, 17}}, {1, 2, {17}}, {1, 0, {15}}, {2, 0, {16, 17}}, {2, 1, {15, 17}},
    };
    const auto dib = printtest::MakeMonoDib(8, 100, {{0, 5}});
    const auto image = print::PrintBitmap::FromDib(dib.data(), dib.size());
    ASSERT_TRUE(image);
    for (const Case& c : cases) {
        std::fill(buffer.begin(), buffer.end(), 0);
        dots = 0;
        print::NozzleControl control{255, c.quality, c.rotation};
        ASSERT_TRUE(print::FormatHP51645Bitmap(head, control, buffer, *image, {0, 0, false, false, 0}, dots, nullptr));
        EXPECT_EQ(dots, c.nozzles.size());
        for (int n : c.nozzles) {
            const print::NozzleBit b = print::kHP51645NozzleTable[n];
            EXPECT_NE(Word(n % 2 == 0 ? 32 : 0, b.word - 1) & (1u << (b.bit - 1)), 0) << int(c.quality) << " " << n;
        }
    }
}

TEST_F(Hp51645, RefusedImagesLeaveTheBufferAlone) {
    struct Case {
        const char* what;
        int width, height, positionMm, rowOffset;
        bool text;
    } cases[] = {
        {"height other than the rows used", 8, 50, 0, 0, false},
        {"past the last row with its offset", 8, 100, 0, 1, false},
        {"a text surface shorter than the head", 8, 99, 0, 0, true},
        {"starting beyond the head", 8, 100, 460, 0, false},
    };
    for (const Case& c : cases) {
        const auto dib = printtest::MakeMonoDib(c.width, c.height, {{0, 0}});
        const auto image = print::PrintBitmap::FromDib(dib.data(), dib.size());
        ASSERT_TRUE(image);
        EXPECT_FALSE(print::FormatHP51645Bitmap(head, {}, buffer, *image, {c.positionMm, c.rowOffset, false, c.text, 0},
                                                dots, nullptr))
            << c.what;
        EXPECT_TRUE(InkedBytes().empty()) << c.what;
    }
}

TEST_F(Hp51645, AnImageRunningPastTheHeadIsCutAtItsLastColumn) {
    // 64 columns of ink from column 3600: the odd nozzles' columns end at 3615, the even
    // nozzles' (32 further on) are all beyond it.
    printtest::Pixels ink;
    for (int x = 0; x < 64; ++x) ink.push_back({x, 0});
    const auto dib = printtest::MakeMonoDib(64, 100, ink);
    const auto image = print::PrintBitmap::FromDib(dib.data(), dib.size());
    ASSERT_TRUE(image);
    const int mm = 458;  // 458 x 7874 / 1000 = 3606
    ASSERT_TRUE(print::FormatHP51645Bitmap(head, {}, buffer, *image, {mm, 0, false, false, 0}, dots, nullptr));
    EXPECT_EQ(buffer.size(), head.BufferBytes());
    EXPECT_EQ(dots, 10u);  // columns 3606..3615, one odd nozzle each: only what was written counts
    EXPECT_NE(Word(3615, 8), 0);
}

TEST_F(Hp51645, MergingReplacesTheNozzlesOfTheImageAndTakesTheirDropsBack) {
    const auto dib = printtest::MakeMonoDib(8, 100, {{0, 0}});
    const auto image = print::PrintBitmap::FromDib(dib.data(), dib.size());
    ASSERT_TRUE(image);
    ASSERT_TRUE(print::FormatHP51645Bitmap(head, {}, buffer, *image, {0, 0, false, false, 0}, dots, nullptr));
    ASSERT_TRUE(print::FormatHP51645Bitmap(head, {}, buffer, *image, {0, 0, true, false, 0}, dots, nullptr));
    EXPECT_EQ(dots, 3u);
    ASSERT_TRUE(print::FormatHP51645Bitmap(head, {}, buffer, *image, {0, 0, false, false, 0}, dots, nullptr));
    EXPECT_EQ(dots, 6u);  // ORed without merging, the drops count twice
}

TEST_F(Hp51645, TheReversedFormEndsTheImageAtItsEndColumnWithTheNozzleSidesSwapped) {
    // A dot in the first column of a 4-column image at 0 mm goes to column 3 (the last it covers):
    // the even nozzles there, the odd one 32 columns on.
    const auto dib = printtest::MakeMonoDib(4, 100, {{0, 0}});
    const auto image = print::PrintBitmap::FromDib(dib.data(), dib.size());
    ASSERT_TRUE(image);
    ASSERT_TRUE(print::FormatHP51645BitmapStaggered(head, {}, buffer, *image, {0, 0, false, false, 0}, dots));
    EXPECT_EQ(InkedBytes(), (std::vector<size_t>{3 * 44 + 0, 3 * 44 + 30, 35 * 44 + 16}));
    EXPECT_EQ(dots, 3u);
    // With a row offset the image's row 0 prints on head row 2 (nozzles 6..8).
    std::fill(buffer.begin(), buffer.end(), 0);
    const auto lower = printtest::MakeMonoDib(4, 50, {{1, 0}});
    const auto lowerImage = print::PrintBitmap::FromDib(lower.data(), lower.size());
    const print::HeadGeometry half = print::GeometryOf(HeadType::HP51645, 2);
    ASSERT_TRUE(print::FormatHP51645BitmapStaggered(half, {}, buffer, *lowerImage, {0, 2, false, false, 0}, dots));
    const print::NozzleBit n6 = print::kHP51645NozzleTable[6];
    EXPECT_NE(Word(2, n6.word - 1) & (1u << (n6.bit - 1)), 0);
}

TEST(Hp96AndOlivetti, ColumnsInTheirByteLayouts) {
    {
        const print::HeadGeometry head = print::GeometryOf(HeadType::HP96, 0);
        std::vector<uint8_t> buffer(head.BufferBytes(), 0);
        const auto dib = printtest::MakeMonoDib(8, 12, {{0, 0}, {0, 11}, {1, 4}});
        const auto image = print::PrintBitmap::FromDib(dib.data(), dib.size());
        ASSERT_TRUE(image);
        uint32_t dots = 0;
        int length = 0;
        ASSERT_TRUE(print::CreateHP96BufferFromMem(head, buffer, *image, {0, 0, false, false, 0}, dots, &length));
        // Top row in bit 11: byte 1 = 0x08; row 11 in bit 0 of byte 0; row 4 is bit 7.
        EXPECT_EQ(buffer[0], 0x01);
        EXPECT_EQ(buffer[1], 0x08);
        EXPECT_EQ(buffer[2], 0x80);
        EXPECT_EQ(buffer[3], 0x00);
        EXPECT_EQ(dots, 3u);
        EXPECT_EQ(length, 8 * 1000 / 3780);
        const auto tall = printtest::MakeMonoDib(8, 13, {{0, 0}});
        EXPECT_FALSE(print::CreateHP96BufferFromMem(head, buffer,
                                                    *print::PrintBitmap::FromDib(tall.data(), tall.size()),
                                                    {0, 0, false, false, 0}, dots, nullptr));
    }
    {
        const print::HeadGeometry head = print::GeometryOf(HeadType::Olivetti, 0);
        std::vector<uint8_t> buffer(head.BufferBytes(), 0);
        const auto dib = printtest::MakeMonoDib(8, 75, {{0, 0}, {0, 74}});
        const auto image = print::PrintBitmap::FromDib(dib.data(), dib.size());
        ASSERT_TRUE(image);
        uint32_t dots = 0;
        ASSERT_TRUE(print::CreateOlivettiBufferFromMem(head, buffer, *image, {0, 0, true, false, 0}, dots, nullptr));
        EXPECT_EQ(buffer[0], 0x80);
        EXPECT_EQ(buffer[9], 0x20);  // row 74: bit 5 of byte 9, the last five bits unused
        EXPECT_EQ(dots, 2u);
        // Written again over itself in merging mode: replaced, the drops counted once.
        ASSERT_TRUE(print::CreateOlivettiBufferFromMem(head, buffer, *image, {0, 0, true, false, 0}, dots, nullptr));
        EXPECT_EQ(dots, 2u);
    }
}

TEST(PrintBitmap, ADibIsCheckedAgainstItsBytes) {
    const auto dib = printtest::MakeMonoDib(16, 4, {{3, 1}});
    ASSERT_TRUE(print::PrintBitmap::FromDib(dib.data(), dib.size()));
    const auto image = *print::PrintBitmap::FromDib(dib.data(), dib.size());
    EXPECT_TRUE(image.Ink(3, 1));
    EXPECT_FALSE(image.Ink(3, 2));
    EXPECT_FALSE(image.Ink(100, 1));
    struct Case {
        const char* what;
        size_t size;
        int32_t width, height;
        uint32_t colorsUsed;
    } cases[] = {
        {"cut one byte short", dib.size() - 1, 16, 4, 0},
        {"header only", 40, 16, 4, 0},
        {"zero width", dib.size(), 0, 4, 0},
        {"zero height", dib.size(), 16, 0, 0},
        {"more rows than bytes", dib.size(), 16, 400000, 0},
        {"a palette beyond 256 colours", dib.size(), 16, 4, 100000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = dib;
        imaging::BitmapInfoHeader h = imaging::ReadDibHeader(bad.data());
        h.width = c.width;
        h.height = c.height;
        h.colorsUsed = c.colorsUsed;
        imaging::WriteDibHeader(bad.data(), h);
        EXPECT_FALSE(print::PrintBitmap::FromDib(bad.data(), c.size)) << c.what;
    }
    EXPECT_FALSE(print::PrintBitmap::FromDib(nullptr, 100));
}

}  // namespace
