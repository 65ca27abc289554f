// The page scanner's heads: the HP96 head's 6144 columns of two bytes (12,288 bytes of head data),
// each column's 12 rows with the top row in bit 11 of its little-endian word, a bitmap's columns
// from its position at 100 dpi; and a bitmap file whose header claims more than the file holds
// prints nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/print/PrintFixtures.h"
#include "halvo/print/HalvoStringFormat.h"
#include "page/print/PageHeads.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

print::HeadBuffer Compose(const print::BitmapSource& source, uint32_t bitmapMm) {
    halvo::CHalvoStringFormat format(1, page::PageGeometryOf(print::HeadType::HP96, 1), 1, 0, 0);
    return format.FormatPrintData(nullptr, nullptr, 0, source, bitmapMm);
}

print::BitmapSource InMemory(const std::vector<uint8_t>& dib) {
    print::BitmapSource source;
    source.inMemory = true;
    source.data = dib.data();
    source.size = dib.size();
    return source;
}

TEST(PageHeads, TheHP96HeadHas6144ColumnsOfTwoBytes) {
    const print::HeadGeometry g = page::PageGeometryOf(print::HeadType::HP96, 1);
    EXPECT_EQ(g.columns, 6144);
    EXPECT_EQ(g.BufferBytes(), 12288u);
    EXPECT_EQ(g.dotsPerMetre, 3937);
    EXPECT_EQ(g.rowsUsed, 12);
    EXPECT_EQ(page::PageGeometryOf(print::HeadType::HP51645, 1).BufferBytes(), 88704u);
    EXPECT_EQ(page::PageGeometryOf(print::HeadType::Olivetti, 1).BufferBytes(), 15040u);
}

TEST(PageHeads, AColumnsRowsGoTopRowFirstIntoItsLittleEndianWord) {
    struct Case {
        const char* name;
        printtest::Pixels ink;  // in column 0
        uint8_t low, high;
    };
    printtest::Pixels all;
    for (int row = 0; row < 12; ++row) all.push_back({0, row});
    const Case cases[] = {
        {"top row", {{0, 0}}, 0x00, 0x08},
        {"bottom row", {{0, 11}}, 0x01, 0x00},
        {"every row", all, 0xFF, 0x0F},
        {"rows 3 and 4", {{0, 3}, {0, 4}}, 0x80, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> dib = printtest::MakeMonoDib(8, 12, c.ink);
        const print::HeadBuffer job = Compose(InMemory(dib), 0);
        ASSERT_EQ(job.bytes.size(), 12288u);
        EXPECT_EQ(job.bytes[0], c.low);
        EXPECT_EQ(job.bytes[1], c.high);
        EXPECT_EQ(job.bytes[2], 0);
        EXPECT_EQ(job.dots, c.ink.size());
    }
}

// A bitmap alone starts the job at its position, its first column the job's; the ink of its
// first eight columns ends 2 mm on.
TEST(PageHeads, ABitmapAloneStartsTheJobAndReportsItsEnd) {
    const std::vector<uint8_t> dib = printtest::MakeMonoDib(8, 12, {{0, 0}, {7, 11}});
    const print::HeadBuffer job = Compose(InMemory(dib), 20);
    ASSERT_EQ(job.bytes.size(), 12288u);
    EXPECT_EQ(job.bytes[1], 0x08);
    EXPECT_EQ(job.bytes[2 * 7], 0x01);
    EXPECT_EQ(job.startMm, 20);
    EXPECT_EQ(job.lengthMm, 2);
    EXPECT_EQ(job.dots, 2u);
}

TEST(PageHeads, ABitmapFileShorterThanItsHeaderSaysPrintsNothing) {
    TestFolders folders;
    std::vector<uint8_t> dib = printtest::MakeMonoDib(8, 12, {{0, 0}});
    std::vector<uint8_t> file = {'B', 'M'};
    file.resize(14, 0);
    file.insert(file.end(), dib.begin(), dib.end());
    file.resize(file.size() - 8);  // the last rows' bytes missing
    const std::string path = folders.Root() + "/short.bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    print::BitmapSource source;
    source.file = path;
    const print::HeadBuffer job = Compose(source, 0);
    EXPECT_EQ(job.dots, 0u);
    for (uint8_t b : job.bytes) ASSERT_EQ(b, 0);
}

}  // namespace
}  // namespace sorvel::test
