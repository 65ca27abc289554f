// The Halvo heads' geometry and the head data built for them, pinned byte by byte: the HP96
// columns, the HP 51645 nozzle words with their 31-column stagger, the nozzle modes, the
// overwrite's drops, the rows in use, and the text and bitmap composed into one job.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/print/PrintFixtures.h"
#include "halvo/print/HalvoHeadFormats.h"
#include "halvo/print/HalvoHeadGeometry.h"
#include "halvo/print/HalvoStringFormat.h"

namespace {

using print::HeadType;

print::PrintBitmap Bitmap(int width, int height, const printtest::Pixels& ink) {
    const std::vector<uint8_t> dib = printtest::MakeMonoDib(width, height, ink);
    return *print::PrintBitmap::FromDib(dib.data(), dib.size());
}

uint16_t Word(const std::vector<uint8_t>& block, int column, int word) {
    const size_t at = static_cast<size_t>(column) * 44 + 2 * static_cast<size_t>(word - 1);
    return static_cast<uint16_t>(block[at] | block[at + 1] << 8);
}

// The set words of a block: {column, word (1 to 22), value}.
struct SetWord {
    int column, word;
    uint16_t value;
    bool operator==(const SetWord&) const = default;
};
std::vector<SetWord> SetWords(const std::vector<uint8_t>& block) {
    std::vector<SetWord> out;
    for (int c = 0; c < static_cast<int>(block.size() / 44); ++c)
        for (int w = 1; w <= 22; ++w)
            if (uint16_t v = Word(block, c, w)) out.push_back({c, w, v});
    return out;
}

TEST(HalvoHeadGeometry, TheThreeHeads) {
    struct Case {
        uint8_t type;
        uint32_t lines;
        int rows, rowsUsed, bytesPerColumn, columns, dotsPerMetre;
        size_t bufferBytes;
    } cases[] = {
        {0, 0, 12, 12, 2, 2048, 3937, 4096},     {7, 0, 12, 12, 2, 2048, 3937, 4096},  // an unknown head is the HP96
        {1, 0, 100, 100, 44, 2016, 7874, 88704}, {1, 2, 100, 50, 44, 2016, 7874, 88704},
        {2, 0, 75, 75, 10, 1504, 5905, 15040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << int(c.type) << " lines " << c.lines);
        const print::HeadGeometry g = halvo::HalvoGeometryOf(halvo::HeadTypeOf(c.type), c.lines);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.rowsUsed, c.rowsUsed);
        EXPECT_EQ(g.bytesPerColumn, c.bytesPerColumn);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.dotsPerMetre, c.dotsPerMetre);
        EXPECT_EQ(g.BufferBytes(), c.bufferBytes);
    }
    const print::HeadGeometry hp = halvo::HalvoGeometryOf(HeadType::HP51645, 0);
    EXPECT_EQ(hp.MillimetresToColumns(10), 78);
    EXPECT_EQ(halvo::ColumnsToMillimetres(hp, 78), 9);
    EXPECT_EQ(halvo::ColumnsToMillimetres(halvo::HalvoGeometryOf(HeadType::HP96, 0), 78), 19);
}

// One bitmap pixel's nozzles in the HP 51645 head data, for each nozzle mode.
TEST(HalvoHeadFormats, Hp51645NozzleWordsOfOnePixel) {
    struct Case {
        const char* name;
        halvo::NozzleSelection nozzles;
        int positionMm;
        int row;
        std::vector<SetWord> words;
        uint32_t dots;
    } cases[] = {
        // Nozzle 0 (even) word 1 bit 0 of column 31, nozzle 1 (odd) word 9 bit 1 of column 0,
        // nozzle 2 (even) word 16 bit 0 of column 31.
        {"all nozzles", {255, 0}, 0, 0, {{0, 9, 0x0002}, {31, 1, 0x0001}, {31, 16, 0x0001}}, 3},
        {"mode 3", {3, 1}, 0, 0, {{0, 9, 0x0002}, {31, 1, 0x0001}, {31, 16, 0x0001}}, 3},
        {"mode 1, nozzle 2", {1, 2}, 0, 0, {{31, 16, 0x0001}}, 1},
        {"mode 2, nozzle 2", {2, 2}, 0, 0, {{0, 9, 0x0002}, {31, 1, 0x0001}}, 2},
        {"mode 0, nozzle 0", {0, 0}, 0, 0, {{0, 9, 0x0002}, {31, 16, 0x0001}}, 2},
        // Row 13: 8.2 15.3 1.4, nozzles 39 (odd), 40 (even) and 41 (odd).
        {"row 13", {255, 0}, 0, 13, {{0, 1, 0x0008}, {0, 8, 0x0002}, {31, 15, 0x0004}}, 3},
        // 10 mm is column 78; the even nozzles go to 109.
        {"at 10 mm", {255, 0}, 10, 0, {{78, 9, 0x0002}, {109, 1, 0x0001}, {109, 16, 0x0001}}, 3},
        // 255 mm is column 2007: the even nozzles would land past the head and are dropped.
        {"within 31 columns of the end", {255, 0}, 255, 0, {{2007, 9, 0x0002}}, 1},
    };
    const print::HeadGeometry head = halvo::HalvoGeometryOf(HeadType::HP51645, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block(head.BufferBytes(), 0);
        uint32_t dots = 0;
        int endMm = -1;
        ASSERT_TRUE(halvo::FormatHP51645Bitmap(head, c.nozzles, block, Bitmap(1, 100, {{0, c.row}}),
                                               {c.positionMm, false, false, 0}, &dots, &endMm));
        EXPECT_EQ(SetWords(block), c.words);
        EXPECT_EQ(dots, c.dots);
        EXPECT_EQ(endMm, head.MillimetresToColumns(c.positionMm) * 254 / 2000);
    }
}

TEST(HalvoHeadFormats, Hp51645RowsInUseAndRefusals) {
    const print::HeadGeometry two = halvo::HalvoGeometryOf(HeadType::HP51645, 2);
    std::vector<uint8_t> block(two.BufferBytes(), 0);
    uint32_t dots = 0;
    const halvo::NozzleSelection all{255, 0};
    // Two lines use 50 rows: a bitmap of 100 rows is refused, one of 50 placed at row 50, where
    // its top row drives nozzles 150 to 152 (4.7 12.8 19.7).
    EXPECT_FALSE(
        halvo::FormatHP51645Bitmap(two, all, block, Bitmap(1, 100, {{0, 0}}), {0, true, true, 0}, &dots, nullptr));
    EXPECT_FALSE(
        halvo::FormatHP51645Bitmap(two, all, block, Bitmap(1, 50, {{0, 0}}), {0, true, true, 51}, &dots, nullptr));
    EXPECT_EQ(dots, 0u);
    EXPECT_EQ(SetWords(block), std::vector<SetWord>{});
    ASSERT_TRUE(
        halvo::FormatHP51645Bitmap(two, all, block, Bitmap(1, 50, {{0, 0}}), {0, true, true, 50}, &dots, nullptr));
    EXPECT_EQ(SetWords(block), (std::vector<SetWord>{{0, 12, 0x0080}, {31, 4, 0x0040}, {31, 19, 0x0040}}));
    EXPECT_EQ(dots, 3u);

    const print::HeadGeometry head = halvo::HalvoGeometryOf(HeadType::HP51645, 0);
    std::vector<uint8_t> full(head.BufferBytes(), 0);
    const std::vector<uint8_t> grey = printtest::MakeGreyDib(8, 100, 0, 0);
    EXPECT_FALSE(halvo::FormatHP51645Bitmap(head, all, full, *print::PrintBitmap::FromDib(grey.data(), grey.size()),
                                            {0, false, false, 0}, &dots, nullptr));
    EXPECT_FALSE(halvo::FormatHP51645Bitmap(head, all, full, Bitmap(8, 99, {}), {0, false, false, 0}, &dots, nullptr));
    // Beyond the head nothing is drawn.
    EXPECT_TRUE(
        halvo::FormatHP51645Bitmap(head, all, full, Bitmap(8, 100, {{0, 0}}), {300, false, false, 0}, &dots, nullptr));
    EXPECT_EQ(SetWords(full), std::vector<SetWord>{});
}

TEST(HalvoHeadFormats, Hp51645OverwriteTakesBackTheDropsItClears) {
    const print::HeadGeometry head = halvo::HalvoGeometryOf(HeadType::HP51645, 0);
    std::vector<uint8_t> block(head.BufferBytes(), 0);
    // Column 0 holds five odd-nozzle dots (0xAAAA bits) and one even-nozzle dot (0x5555).
    block[0] = 0xAA;  // four in word 1
    block[2] = 0x02;  // one in word 2
    block[4] = 0x01;  // an even one in word 3, kept
    uint32_t dots = 3;
    // Only nozzle 1 (odd: word 9 bit 1 of column 0) fires.
    ASSERT_TRUE(
        halvo::FormatHP51645Bitmap(head, {1, 1}, block, Bitmap(1, 100, {{0, 0}}), {0, true, false, 0}, &dots, nullptr));
    EXPECT_EQ(dots, 1u);  // 3 less 5 stops at 0, then the new dot
    EXPECT_EQ(SetWords(block), (std::vector<SetWord>{{0, 3, 0x0001}, {0, 9, 0x0002}}));
}

// The composition on the HP96 head: two bytes a column, the top row in bit 11.
TEST(HalvoStringFormat, Hp96BitmapColumns) {
    halvo::CHalvoStringFormat format(1, 0, 0, 3, 0);
    const std::vector<uint8_t> dib = printtest::MakeMonoDib(40, 12, {{0, 0}, {0, 11}, {39, 3}, {39, 4}});
    print::BitmapSource source;
    source.inMemory = true;
    source.data = dib.data();
    source.size = dib.size();
    const print::HeadBuffer job = format.FormatPrintData(nullptr, nullptr, 0, source, 0);
    ASSERT_EQ(job.bytes.size(), 4096u);
    std::vector<uint8_t> want(4096, 0);
    want[0] = 0x01;       // column 0: bottom row in bit 0
    want[1] = 0x08;       // and the top row in bit 11
    want[2 * 39] = 0x80;  // column 39: rows 3 and 4, bits 8 and 7
    want[2 * 39 + 1] = 0x01;
    EXPECT_EQ(job.bytes, want);
    EXPECT_EQ(job.dots, 4u);
    EXPECT_EQ(job.startMm, 0);
    EXPECT_EQ(job.lengthMm, 10);  // the last 8-column group holding ink ends at column 40

    // A bitmap of 13 rows is not the HP96 head's: the block stays blank.
    const std::vector<uint8_t> tall = printtest::MakeMonoDib(40, 13, {{0, 0}});
    source.data = tall.data();
    source.size = tall.size();
    EXPECT_EQ(format.FormatPrintData(nullptr, nullptr, 0, source, 0).bytes, std::vector<uint8_t>(4096, 0));
    // A header claiming more rows than its bytes hold is refused.
    source.data = dib.data();
    source.size = dib.size() - 1;
    EXPECT_EQ(format.FormatPrintData(nullptr, nullptr, 0, source, 0).dots, 0u);
}

int InkRowsOf(const text::MonoSurface& s, int from, int to) {
    int rows = 0;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.Ink(x, y)) {
                ++rows;
                break;
            }
    return rows;
}

TEST(HalvoStringFormat, TextLinesOnTheMultiRowHead) {
    struct Case {
        uint32_t lines;
        const char* text;
        int bandsWithInk;  // of 25 rows each
        int rowOffset;
    } cases[] = {
        {2, "A\nB", 2, 0},   {0, "A\nB", 2, 0}, {1, "A\nB", 1, 0},  // one line asked for
        {2, "A\n\nB", 1, 0},                                        // an empty line after the first takes its rows
        {2, "", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " \"" << c.text << "\"");
        halvo::CHalvoStringFormat format(1, 1, c.lines, 3, 0);
        format.FormatPrintData(nullptr, nullptr, 0, {}, 0);  // the default font
        const std::optional<print::RenderedText> drawn = format.CreateBitmapFromString(c.text, 0);
        ASSERT_TRUE(drawn);
        int bands = 0;
        for (int band = 0; band < 4; ++band) bands += InkRowsOf(drawn->surface, 25 * band, 25 * band + 25) > 0;
        EXPECT_EQ(bands, c.bandsWithInk);
        EXPECT_EQ(drawn->bandOffset, c.lines == 0 ? 0 : c.rowOffset);
    }
}

class HalvoComposition : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("halvo_print_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(HalvoComposition, TextAndBitmapShareOneJob) {
    halvo::CHalvoStringFormat format(1, 1, 0, 3, 0);
    const std::string bmp = (folder_ / "mark.bmp").string();
    printtest::WriteBmp(bmp, printtest::MakeMonoDib(16, 100, {{0, 0}, {15, 99}}));
    print::BitmapSource file;
    file.file = bmp;
    // Text at 20 mm, bitmap at 10 mm: the job starts at 10 mm with the bitmap in column 0.
    const print::HeadBuffer job = format.FormatPrintData(nullptr, "X", 20, file, 10);
    EXPECT_EQ(job.startMm, 10);
    EXPECT_NE(Word(job.bytes, 0, 9) & 0x0002, 0);  // the bitmap's top-left dot, nozzle 1
    EXPECT_GT(job.lengthMm, 10);                   // the text's end, 10 mm on
    EXPECT_LT(job.lengthMm, 16);
    const uint32_t textDots = job.dots - 6;
    EXPECT_GT(textDots, 0u);
    // Drawn bottom-up, the bitmap's bottom-right dot drives row 99's nozzles (7.14 14.13 22.14).
    EXPECT_NE(Word(job.bytes, 15, 7) & 0x2000, 0);
    EXPECT_NE(Word(job.bytes, 46, 14) & 0x1000, 0);

    // A file that is not a BMP file prints nothing; nor does a job with neither.
    std::ofstream(folder_ / "not.bmp") << "XY not a bitmap";
    print::BitmapSource notBmp;
    notBmp.file = (folder_ / "not.bmp").string();
    const print::HeadBuffer blank = format.FormatPrintData(nullptr, nullptr, 0, notBmp, 0);
    EXPECT_EQ(blank.bytes, std::vector<uint8_t>(88704, 0));
    EXPECT_EQ(blank.dots, 0u);
    // Nor does a BMP file one byte shorter than its header claims.
    std::filesystem::resize_file(bmp, std::filesystem::file_size(bmp) - 1);
    EXPECT_EQ(format.FormatPrintData(nullptr, nullptr, 0, file, 0).dots, 0u);
    printtest::WriteBmp(bmp, printtest::MakeMonoDib(16, 100, {{0, 0}, {15, 99}}));

    // End-aligned: the bitmap (16 columns, 2 mm) ends with the text, the length runs from the earlier start.
    const print::HeadBuffer aligned = format.FormatPrintDataEndAligned(nullptr, "XXXXXXXX", 5, file, 5);
    EXPECT_EQ(aligned.startMm, 5);
    const int textLength = aligned.lengthMm;
    EXPECT_GT(textLength, 2);
    const int bitmapColumn = format.Geometry().MillimetresToColumns(textLength - 2);
    EXPECT_NE(Word(aligned.bytes, bitmapColumn, 9) & 0x0002, 0);
}

}  // namespace
