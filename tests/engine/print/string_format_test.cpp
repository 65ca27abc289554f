// Endorsement text and bitmaps into head buffers: the default fonts, where the text lands, the
// lines and their band, the bitmap's rows, end alignment and images that are left out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "PrintFixtures.h"
#include "print/NozzleTable.h"
#include "print/StringFormat.h"

namespace {

using print::HeadType;

struct InkRows {
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
};

InkRows InkOf(const text::MonoSurface& s, int fromRow = 0, int toRow = 1 << 30) {
    InkRows r;
    for (int y = fromRow; y < std::min(toRow, s.Height()); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.Ink(x, y)) {
                r.top = std::min(r.top, y);
                r.bottom = std::max(r.bottom, y);
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x);
            }
    return r;
}

bool NozzleInk(const std::vector<uint8_t>& buffer, int column, int nozzle) {
    const print::NozzleBit b = print::kHP51645NozzleTable[nozzle];
    const size_t at = static_cast<size_t>(column) * 44 + 2 * (b.word - 1);
    const uint16_t word = static_cast<uint16_t>(buffer[at] | buffer[at + 1] << 8);
    return (word & (1u << (b.bit - 1))) != 0;
}

TEST(StringFormat, DefaultFontsByHead) {
    print::CStringFormat hp(1, HeadType::HP51645, 0, 2, 0, 0);
    print::CStringFormat hp96(1, HeadType::HP96, 0, 255);
    const LOGFONTA a = hp.PrepareLogFont(nullptr);
    EXPECT_EQ(a.lfHeight, -21);
    EXPECT_EQ(a.lfWeight, 400);
    EXPECT_STREQ(a.lfFaceName, "Arial");
    EXPECT_EQ(a.lfOutPrecision, 3);
    EXPECT_EQ(a.lfClipPrecision, 2);
    EXPECT_EQ(a.lfQuality, 1);
    EXPECT_EQ(a.lfPitchAndFamily, 0x31);
    EXPECT_EQ(hp96.PrepareLogFont(nullptr).lfHeight, -16);
    LOGFONTA mine{};
    mine.lfHeight = -30;
    std::strcpy(mine.lfFaceName, "Liberation Serif");
    EXPECT_STREQ(hp.PrepareLogFont(&mine).lfFaceName, "Liberation Serif");
    LOGFONTA zero = mine;
    zero.lfHeight = 0;
    EXPECT_STREQ(hp.PrepareLogFont(&zero).lfFaceName, "Arial");
}

TEST(StringFormat, TextAtTenMillimetresStartsAtColumn78) {
    print::CStringFormat format(1, HeadType::HP51645, 0, 2, 0, 0);
    ASSERT_TRUE(format.SetFont(format.PrepareLogFont(nullptr)));
    const auto rendered = format.CreateBitmapFromString("H", 10);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->surface.Width(), 3616);
    EXPECT_EQ(rendered->surface.Height(), 100);
    const InkRows ink = InkOf(rendered->surface);
    EXPECT_GE(ink.left, 78);
    EXPECT_LE(ink.left, 78 + 3);  // the glyph's left side bearing
    EXPECT_EQ(rendered->bandOffset, 0);
}

TEST(StringFormat, LinesStackDownTheHeadUpToTheLinesAllowed) {
    struct Case {
        uint32_t lines;
        const char* text;
        int drawnLines;
    } cases[] = {{0, "A\nB", 2}, {0, "A\nB\nC\nD\nE", 4}, {1, "A\nB", 1}, {2, "A\nB\nC", 2}, {0, "\n\nA", 1}};
    for (const Case& c : cases) {
        print::CStringFormat format(1, HeadType::HP51645, c.lines, 2, 0, 0);
        ASSERT_TRUE(format.SetFont(format.PrepareLogFont(nullptr)));
        const auto rendered = format.CreateBitmapFromString(c.text, 0);
        ASSERT_TRUE(rendered);
        auto font = text::TextFont::Create(format.PrepareLogFont(nullptr));
        const int lineHeight = font->Metrics().height + font->Metrics().externalLeading;
        int drawn = 0;
        for (int line = 0; line * lineHeight < 100; ++line)
            if (InkOf(rendered->surface, line * lineHeight, (line + 1) * lineHeight).bottom >= 0) ++drawn;
        EXPECT_EQ(drawn, c.drawnLines) << c.text << " lines " << c.lines;
    }
    // "A" above "B".
    print::CStringFormat format(1, HeadType::HP51645, 0, 2, 0, 0);
    ASSERT_TRUE(format.SetFont(format.PrepareLogFont(nullptr)));
    const auto rendered = format.CreateBitmapFromString("A\nB", 0);
    const InkRows first = InkOf(rendered->surface, 0, 24), second = InkOf(rendered->surface, 24, 48);
    EXPECT_LT(first.bottom, second.top);
}

TEST(StringFormat, TwoLinesCentredOnRow60OnFiftyRowsGiveTheBitmapRow35) {
    auto font = text::TextFont::Create(print::CStringFormat(1, HeadType::HP51645, 2, 2, 0, 0).PrepareLogFont(nullptr));
    ASSERT_NE(font, nullptr);
    const int lineHeight = font->Metrics().height + font->Metrics().externalLeading;
    const int topRow = 60 - lineHeight;  // two lines: their band is centred on row 60
    print::CStringFormat format(1, HeadType::HP51645, 2, 2, 0, topRow);
    ASSERT_TRUE(format.SetFont(format.PrepareLogFont(nullptr)));
    const auto rendered = format.CreateBitmapFromString("A\nB", 0);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->bandOffset, 35);
}

struct Builder : ::testing::Test {
    print::BitmapSource Memory(const std::vector<uint8_t>& dib) {
        print::BitmapSource s;
        s.inMemory = true;
        s.data = dib.data();
        s.size = dib.size();
        return s;
    }
    uint32_t TextOnlyDots(uint32_t lines) {
        print::CStringFormat format(1, HeadType::HP51645, lines, 2, 0, 0);
        return format.BuildHeadBuffer(nullptr, "X", 0, {}, 0, false)->dots;
    }
};

TEST_F(Builder, ABitmapOfTheWrongHeightIsLeftOutAndTheTextStillPrints) {
    print::CStringFormat format(1, HeadType::HP51645, 0, 2, 0, 0);
    const auto dib = printtest::MakeMonoDib(16, 50, {{0, 0}});
    const auto built = format.BuildHeadBuffer(nullptr, "X", 0, Memory(dib), 0, false);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->bytes.size(), 159104u);
    EXPECT_GT(built->dots, 0u);
    EXPECT_EQ(built->dots, TextOnlyDots(0));
}

TEST_F(Builder, TheBitmapsRowWithoutTextComesFromThePositionWordWithinTheFreeRows) {
    struct Case {
        uint32_t wordRow;
        int headRow;
    } cases[] = {{30, 30}, {49, 49}, {60, 49}};  // 50 rows used: offsets below 50 are taken, else 49
    for (const Case& c : cases) {
        print::CStringFormat format(1, HeadType::HP51645, 2, 3, 0, 0);
        const auto dib = printtest::MakeMonoDib(8, 50, {{0, 0}});
        const auto built = format.BuildHeadBuffer(nullptr, nullptr, 0, Memory(dib), c.wordRow << 16 | 0, false);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->dots, 3u);
        for (int n = 3 * c.headRow; n < 3 * c.headRow + 3; ++n)  // odd nozzles in the image's column, even ones 32 on
            EXPECT_TRUE(NozzleInk(built->bytes, n % 2 == 1 ? 0 : 32, n)) << c.wordRow << " nozzle " << n;
    }
}

TEST_F(Builder, PositionsAreMeasuredFromTheStartAndEndAlignmentLinesUpTheEnds) {
    // A 120-column bitmap is 15 mm long; at 20 mm with no text it starts the job at 20 mm.
    const auto dib = printtest::MakeMonoDib(120, 100, {{0, 0}, {119, 0}});
    {
        print::CStringFormat format(1, HeadType::HP51645, 0, 3, 0, 0);
        const auto built = format.BuildHeadBuffer(nullptr, nullptr, 0, Memory(dib), 20, false);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->startMm, 20);
        EXPECT_TRUE(NozzleInk(built->bytes, 0, 1));  // first column at the buffer's start
        EXPECT_EQ(built->lengthMm, 120 * 254 / 2000);
        EXPECT_EQ(built->dots, 6u);
    }
    {
        // Trailing-edge builder without the relative mode: the ends line up. Text "X" at 5 mm and
        // the bitmap at 20 mm: the bitmap ends later, so it takes position 0 and the job is
        // 35 - 5 = 30 mm long from its start at 5 mm.
        print::CStringFormat format(1, HeadType::HP51645, 0, 3, 0, 0);
        const auto built = format.BuildHeadBufferTrailing(nullptr, "X", 5, Memory(dib), 20, false);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->startMm, 5);
        EXPECT_EQ(built->lengthMm, 30);
        EXPECT_TRUE(NozzleInk(built->bytes, 0, 1));
    }
}

TEST_F(Builder, FileAndMemoryBitmapsGiveTheSameBufferAndAMissingFileLeavesItOut) {
    const auto dib = printtest::MakeMonoDib(40, 100, {{0, 0}, {10, 50}, {39, 99}});
    const std::string path =
        (std::filesystem::temp_directory_path() / ("print_bitmap_" + std::to_string(getpid()) + ".bmp")).string();
    printtest::WriteBmp(path, dib);
    print::BitmapSource file;
    file.file = path;
    print::CStringFormat a(1, HeadType::HP51645, 0, 2, 1, 0), b(1, HeadType::HP51645, 0, 2, 1, 0);
    const auto fromFile = a.BuildHeadBuffer(nullptr, "Z", 0, file, 3, false);
    const auto fromMemory = b.BuildHeadBuffer(nullptr, "Z", 0, Memory(dib), 3, false);
    std::filesystem::remove(path);
    ASSERT_TRUE(fromFile && fromMemory);
    EXPECT_EQ(fromFile->bytes, fromMemory->bytes);
    EXPECT_EQ(fromFile->dots, fromMemory->dots);
    print::BitmapSource missing;
    missing.file = path;
    print::CStringFormat c(1, HeadType::HP51645, 0, 2, 1, 0);
    const auto without = c.BuildHeadBuffer(nullptr, "Z", 0, missing, 3, false);
    ASSERT_TRUE(without);
    EXPECT_LT(without->dots, fromFile->dots);
}

}  // namespace
