// The print areas: their parameters, the preparation of a commit, the flags that chain their jobs
// and the jobs in queue order.
#include <gtest/gtest.h>

#include <cstring>

#include "quirn/print/PrinterAreas.h"

namespace {

// Areas not listed keep their defaults, so they stay disabled. Each listed area gets its own text,
// which gives its job something to draw; the queue test below expects a dot count above zero.
print::PrintAreas Areas(std::initializer_list<std::pair<int, bool>> enabled) {  // {index, trailing edge}
    print::PrintAreas areas;
    for (auto [i, trailing] : enabled) {
        areas[i].enabled = true;
        areas[i].trailingEdge = trailing;
        areas[i].text = "AREA " + std::to_string(i);
    }
    return areas;
}

TEST(PrintingData, SetParamTakesEachTypeAndRefusesTheRest) {
    print::CPrintingData area;
    const uint32_t one = 1, seven = 7;
    EXPECT_TRUE(area.SetParam(print::kParamEnabled, &one, 4));
    EXPECT_TRUE(area.SetParam(print::kParamTextPosition, &seven, 4));
    // A size of 0 is accepted for text, so the string's end comes from its terminator and not from
    // the size argument.
    EXPECT_TRUE(area.SetParam(print::kParamText, "PAID", 0));
    EXPECT_TRUE(area.enabled);
    EXPECT_EQ(area.textPosition, 7u);
    EXPECT_EQ(area.text, "PAID");
    // A null value is refused even with a valid size, and so is the parameter number 9.
    EXPECT_FALSE(area.SetParam(print::kParamQuality, nullptr, 4));
    EXPECT_FALSE(area.SetParam(9, &one, 4));

    LOGFONTA font{};
    font.lfHeight = -30;
    EXPECT_FALSE(area.SetParam(print::kParamFont, &font, 0));
    EXPECT_TRUE(area.SetParam(print::kParamFont, &font, 10));  // short: not taken, still reported stored
    EXPECT_EQ(area.font.lfHeight, 0);
    EXPECT_TRUE(area.SetParam(print::kParamFont, &font, sizeof font));
    EXPECT_EQ(area.font.lfHeight, -30);

    // A memory bitmap is copied only with the in-memory flag and a size; otherwise it is a name.
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_TRUE(area.SetParam(print::kParamBitmap, "stamp.bmp", 0));
    EXPECT_EQ(area.bitmapFile, "stamp.bmp");
    // The flag has to be set before the bytes are passed. The array has no terminating zero, so it
    // must be taken by its size of 3 and not read as a file name.
    EXPECT_TRUE(area.SetParam(print::kParamBitmapInMemory, &one, 4));
    EXPECT_TRUE(area.SetParam(print::kParamBitmap, bytes, 3));
    EXPECT_EQ(area.bitmapData, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PrintingData, DescribeWritesLineBreaksAsBackslashN) {
    print::CPrintingData area;
    area.enabled = true;
    area.text = "A\nB";
    area.textPosition = 12;
    area.bitmapPosition = 40;
    area.bitmapFile = "logo.bmp";
    // The real line break in the text comes out as two characters, a backslash and an n, which
    // keeps the description on one line.
    EXPECT_EQ(area.Describe(), "En:1 Lead:1 Text[12 mm]:\"A\\nB\" BMP[40 mm]:\"logo.bmp\"");
    area.trailingEdge = true;
    // Lead is the inverse of trailingEdge. The 12 characters compared end with the space after
    // Lead:0.
    EXPECT_EQ(area.Describe().substr(0, 12), "En:1 Lead:0 ");
}

TEST(PrinterAreas, PreparationAndJobFlags) {
    struct Case {
        const char* what;
        print::PrintAreas areas;
        bool pirella;
        uint32_t firmware;
        // A leading area is chosen before a trailing one with a lower index: trailing 0 with
        // leading 3 gives 3. A trailing area comes first only when no leading one is enabled.
        uint8_t firstIndex, count;
        bool singleTrailing;
        // Indexed by area, not by queue order. The low three bits name the next area as 4 minus
        // its index, and the last area points back to the first: with 0 and 2 enabled, area 0
        // holds 4 - 2 = 0x02 and area 2 holds 4 - 0 = 0x04. An area alone points to itself, so
        // area 1 holds 0x03. 0x20 marks a trailing area. A lone trailing area gets no flags at all
        // on the old firmware.
        std::array<uint32_t, 4> flags;
    } cases[] = {
        {"areas 0 and 2, leading, new firmware",
         Areas({{0, false}, {2, false}}),
         false,
         0x02010200,
         0,
         2,
         false,
         {0x02 | 0x10 | 0x40, 0, 0x04, 0}},
        {"only area 1, trailing, old firmware", Areas({{1, true}}), false, 0x02010100, 1, 1, true, {0, 0, 0, 0}},
        {"only area 1, trailing, new firmware",
         Areas({{1, true}}),
         false,
         0x02010200,
         1,
         1,
         true,
         {0, 0x03 | 0x20 | 0x40, 0, 0}},
        {"trailing 0 with leading 3, old firmware",
         Areas({{0, true}, {3, false}}),
         false,
         0x02010100,
         3,
         2,
         false,
         {0x01 | 0x20, 0, 0, 0x04 | 0x10 | 0x40}},
        {"per-document printing: no first-area flag",
         Areas({{0, false}, {1, false}}),
         true,
         0x02010100,
         0,
         2,
         false,
         {0x03, 0x04, 0, 0}},
        {"all four",
         Areas({{0, false}, {1, false}, {2, false}, {3, false}}),
         false,
         0x02020110,
         0,
         4,
         false,
         {0x03 | 0x10 | 0x40, 0x02, 0x01, 0x04}},
    };
    // Not const, because PrepareAreas writes the placement into the areas it is given.
    for (Case& c : cases) {
        const print::AreaPlan plan = print::PrepareAreas(c.areas, c.pirella, c.firmware);
        EXPECT_EQ(plan.firstIndex, c.firstIndex) << c.what;
        EXPECT_EQ(plan.enabledCount, c.count) << c.what;
        EXPECT_EQ(plan.singleTrailing, c.singleTrailing) << c.what;
        EXPECT_EQ(print::AreaJobFlags(c.areas, plan, c.pirella, c.firmware), c.flags) << c.what;
    }
}

// The returned plan is not needed here; the results checked are the linesCode and topRow that
// PrepareAreas stores in the areas themselves.
TEST(PrinterAreas, AreaThreeTakesTheLowerHalfBesideAreaTwo) {
    print::PrintAreas both = Areas({{2, false}, {3, false}});
    print::PrepareAreas(both, false, 0x02010200);
    EXPECT_EQ(both[3].linesCode, 2u);
    EXPECT_EQ(both[3].topRow, 50u);
    EXPECT_EQ(both[2].linesCode, 0u);
    print::PrintAreas alone = Areas({{3, false}});
    print::PrepareAreas(alone, false, 0x02010200);
    // Without area 2 there is nothing to share the height with, so area 3 starts at row 0 again.
    EXPECT_EQ(alone[3].linesCode, 0u);
    EXPECT_EQ(alone[3].topRow, 0u);
}

TEST(PrinterAreas, JobsComeInQueueOrderFromTheLeadingAreaWithTheirFlagsAndDocument) {
    print::PrintAreas areas = Areas({{0, true}, {2, false}});
    const print::AreaPlan plan = print::PrepareAreas(areas, true, 0x02010200);
    // The job order and flags below depend on this start, so the test stops here if it differs.
    ASSERT_EQ(plan.firstIndex, 2);
    const auto jobs = print::FormatAreaJobs(areas, plan, 7, 0, true, 4242, 0x02010200);
    // The result can be empty, so it is checked before it is dereferenced, and its size before it
    // is indexed.
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 2u);
    EXPECT_EQ((*jobs)[0].flags, 0x04u | 0x40);  // area 2 first; next area 0
    EXPECT_EQ((*jobs)[1].flags, 0x02u | 0x20);  // area 0, trailing; next area 2
    for (const print::PrintJob& job : *jobs) {
        EXPECT_EQ(job.documentId, 4242u);
        EXPECT_EQ(job.Length(), 159104u);
        EXPECT_GT(job.dots, 0u);
    }
    // Same areas and plan, but with the fifth argument false the document number 4242 is ignored
    // and the job carries 0.
    const auto anonymous = print::FormatAreaJobs(areas, plan, 7, 0, false, 4242, 0x02010200);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ((*anonymous)[0].documentId, 0u);
}

}  // namespace
