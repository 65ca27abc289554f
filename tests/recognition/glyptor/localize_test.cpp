// Code-line localisation on synthetic strips: the band of rows, the white spaces and their
// merging, the font from their number, the fields and their limit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GlyptorTestImages.h"
#include "glyptor/GlyptorLocalize.h"

using glyptor_test::Block;
using glyptor_test::TestImage;

namespace {

CGlyptorLogger g_log;

// A strip whose rows [first, first + rows) alternate between dark and light pixels.
void Striped(TestImage& strip, int first, int rows) {
    for (int y = first; y < first + rows; ++y)
        for (uint32_t x = 0; x < strip.rec()->width; ++x) strip.at(static_cast<uint32_t>(y), x) = x % 2 ? 40 : 220;
}

struct Phase2 {
    std::vector<SGlyptorRect> whiteSpaces;
    std::unique_ptr<std::vector<SGlyptorRect>[]> fields;
    int fieldCount = 0;
    int font = 0;
    Glyptor_Status status = Glyptor_FAILURE;
};

// The band of the binary strips below: rows 60 to 89.
constexpr SGlyptorRect kBand{0, 60, 30, 0};

Phase2 RunPhase2(TestImage& strip, int fontType) {
    Phase2 out;
    SConfigParameters config;
    config.nFontType = fontType;
    SGlyptorRect band = kBand;
    band.nWidth = static_cast<int>(strip.rec()->width);
    out.status = CGlyptorLocalize().LocalizeCodelinePhase2(config, strip.rec(), band, out.whiteSpaces, out.fields,
                                                           out.fieldCount, &out.font, g_log);
    return out;
}

}  // namespace

TEST(GlyptorLocalize, BandOfRowsAboveTheBottom) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> runs;  // first row, rows
        SGlyptorRect expected;                  // {0, 0, 140, 400} when none qualifies
    };
    const SGlyptorRect none{0, 0, 140, 400};
    const Case cases[] = {
        {"constant rows", {}, none},
        {"every row alike", {{0, 140}}, none},
        {"20 rows kept", {{70, 20}}, {0, 70, 20, 400}},
        {"19 rows dropped", {{70, 19}}, none},
        {"70 rows kept", {{30, 70}}, {0, 30, 70, 400}},
        {"71 rows dropped", {{30, 71}}, none},
        {"nearest a quarter inch above the bottom", {{10, 25}, {60, 25}}, {0, 60, 25, 400}},
        {"equally near: the upper", {{50, 25}, {81, 24}}, {0, 50, 25, 400}},
    };
    for (const Case& c : cases) {
        TestImage strip(140, 400, 230);
        for (const auto& [first, rows] : c.runs) Striped(strip, first, rows);
        SGlyptorRect band = none;
        double factor = 0;
        ASSERT_EQ(CGlyptorLocalize().LocalizeCodelinePhase1(200, strip.rec(), &band, &factor, g_log), Glyptor_SUCCESS)
            << c.name;
        EXPECT_FLOAT_EQ(static_cast<float>(factor), 0.92f) << c.name;
        EXPECT_EQ(band.nYpos, c.expected.nYpos) << c.name;
        EXPECT_EQ(band.nHeight, c.expected.nHeight) << c.name;
        EXPECT_EQ(band.nWidth, c.expected.nWidth) << c.name;
    }
}

TEST(GlyptorLocalize, StripIsTheBottomOfTheImage) {
    TestImage page(300, 50, 200), strip(140, 50, 0);
    page.at(160, 3) = 7;
    page.at(299, 49) = 9;
    Glyptor_SImageData* out = strip.rec();
    ASSERT_EQ(CGlyptorLocalize().FindROI(200, page.rec(), &out, g_log), Glyptor_SUCCESS);
    EXPECT_EQ(strip.rec()->height, 140u);
    EXPECT_EQ(strip.at(0, 3), 7);
    EXPECT_EQ(strip.at(139, 49), 9);
    TestImage low(100, 50);
    EXPECT_EQ(CGlyptorLocalize().FindROI(200, low.rec(), &out, g_log), Glyptor_FAILURE) << "lower than a band";
}

TEST(GlyptorLocalize, WhiteSpacesJoinAcrossANarrowStretchWithLittleInk) {
    // Two full-height blocks part the band; between them a white gap, a stretch of columns
    // each crossed by a short run of ink, and another white gap.
    for (const auto& [stretch, merged] : {std::pair{7, true}, std::pair{8, false}}) {
        TestImage strip(140, 300, 255);
        Block(strip, 100, 60, 20, 30);
        Block(strip, 150 + stretch + 10, 60, 20, 30);
        Block(strip, 140, 70, stretch, 3);
        const Phase2 out = RunPhase2(strip, 2);
        ASSERT_EQ(out.status, Glyptor_SUCCESS);
        // Leading space, the gap(s) around the stretch, trailing space.
        EXPECT_EQ(out.whiteSpaces.size(), merged ? 3u : 4u) << stretch;
        if (merged) {
            EXPECT_EQ(out.whiteSpaces[1].nXpos, 120);
            EXPECT_EQ(out.whiteSpaces[1].nWidth, 160 + stretch - 120);
        }
        EXPECT_EQ(out.whiteSpaces[1].nYpos, 60);
        EXPECT_EQ(out.whiteSpaces[1].nHeight, 30);
    }
}

TEST(GlyptorLocalize, ColumnRulesForWhite) {
    // One column each: a speck (isolated, white), a short run touching the band's top (one
    // transition, up to 3 black), a bar one pixel wide (kept as ink).
    TestImage strip(140, 200, 255);
    Block(strip, 0, 60, 30, 30);
    Block(strip, 170, 60, 30, 30);
    strip.at(75, 60) = 0;
    Block(strip, 90, 60, 1, 3);
    Block(strip, 120, 60, 1, 4);
    Block(strip, 150, 62, 1, 25);
    const Phase2 out = RunPhase2(strip, 2);
    ASSERT_EQ(out.status, Glyptor_SUCCESS);
    // White from 30 to 119, then 121 to 149, then 151 to 169.
    ASSERT_EQ(out.whiteSpaces.size(), 3u);
    EXPECT_EQ(out.whiteSpaces[0].nXpos, 30);
    EXPECT_EQ(out.whiteSpaces[0].nWidth, 90);
    EXPECT_EQ(out.whiteSpaces[1].nXpos, 121);
    EXPECT_EQ(out.whiteSpaces[2].nXpos, 151);
}

TEST(GlyptorLocalize, FontFromTheNumberOfWhiteSpaces) {
    for (const auto& [bars, font] : {std::pair{75, 2}, std::pair{74, 1}}) {
        // n bars of 2 columns, 3 white columns apart: n + 1 white spaces.
        TestImage strip(140, 20 + bars * 5 + 20, 255);
        for (int b = 0; b < bars; ++b) Block(strip, 20 + b * 5, 60, 2, 30);
        const Phase2 out = RunPhase2(strip, 5);
        ASSERT_EQ(out.status, Glyptor_SUCCESS);
        EXPECT_EQ(out.whiteSpaces.size(), static_cast<size_t>(bars + 1));
        EXPECT_EQ(out.font, font) << bars + 1 << " white spaces";
    }
    TestImage black(140, 100, 0);
    EXPECT_EQ(RunPhase2(black, 5).status, Glyptor_FAILURE) << "no white space at all";
}

TEST(GlyptorLocalize, FieldsPartAtWhiteSpacesOf23Columns) {
    struct Case {
        const char* name;
        int firstGap, secondGap;
        int fieldCount;
    };
    // Three blocks of "characters" (each 30 wide, with a 2-column cut in the middle);
    // a trailing white space wider than a separator discards the field it would open.
    const Case cases[] = {
        {"23 and 22", 23, 22, 3},
        {"22 and 22", 22, 22, 2},
        {"23 and 23", 23, 23, 4},
    };
    for (const Case& c : cases) {
        TestImage strip(140, 400, 255);
        int x = 40;
        for (int gap : {c.firstGap, c.secondGap, 0}) {
            Block(strip, x, 62, 14, 24);
            Block(strip, x + 16, 62, 14, 24);
            x += 30 + gap;
        }
        const Phase2 out = RunPhase2(strip, 1);
        ASSERT_EQ(out.status, Glyptor_SUCCESS) << c.name;
        EXPECT_EQ(out.font, 1);
        ASSERT_EQ(out.fieldCount, c.fieldCount) << c.name;
        EXPECT_TRUE(out.fields[static_cast<size_t>(c.fieldCount - 1)].empty()) << c.name << ": the last slot";
        for (int f = 0; f + 1 < c.fieldCount; ++f) {
            const auto& slot = out.fields[static_cast<size_t>(f)];
            ASSERT_GE(slot.size(), 3u) << c.name << " field " << f;
            EXPECT_EQ(slot.front().nWidth, 1) << "left marker";
            EXPECT_EQ(slot.back().nWidth, 1) << "right marker";
        }
    }
}

TEST(GlyptorLocalize, FieldWhoseRowsAreBusyFromItsTopMovesUpOnlyOverItsBlankFoot) {
    // One field of four characters 25 columns apart in the band's rows 60 to 89, few of its
    // rows busy and the first of them its top. Characters with narrow heads and wide feet
    // joined by thin stems (as E-13B's 1) are busy in the head and foot rows only; characters
    // ending in a thin tail (as the on-us symbol's bars) are busy above it. The field keeps both
    // whole. Ink in the band's upper rows only (a line that reaches above the band) moves the
    // field up over the blank rows below it.
    enum class Shape { Stems, Tails, Upper };
    struct Case {
        const char* name;
        Shape shape;
        int top;  // the field's first row
    };
    const Case cases[] = {
        {"heads and feet joined by thin stems", Shape::Stems, 60},
        {"thin tails below the busy rows", Shape::Tails, 60},
        {"ink in the upper rows only", Shape::Upper, 42},
    };
    for (const Case& c : cases) {
        TestImage strip(140, 400, 255);
        for (int x = 100; x < 200; x += 25) {
            switch (c.shape) {
                case Shape::Stems:
                    Block(strip, x, 60, 4, 3);
                    Block(strip, x + 2, 63, 2, 18);
                    Block(strip, x, 81, 10, 9);
                    break;
                case Shape::Tails:
                    Block(strip, x, 60, 10, 21);
                    Block(strip, x, 81, 2, 9);
                    break;
                case Shape::Upper: Block(strip, x, 40, 10, 32); break;
            }
        }
        const Phase2 out = RunPhase2(strip, 1);
        ASSERT_EQ(out.status, Glyptor_SUCCESS) << c.name;
        ASSERT_EQ(out.fieldCount, 2) << c.name;
        const auto& slot = out.fields[0];
        ASSERT_GE(slot.size(), 4u) << c.name;
        EXPECT_EQ(slot.front().nYpos, c.top) << c.name;
        EXPECT_EQ(slot.front().nHeight, 30) << c.name;
        // The leading white space, then the one after the first character, a character wide.
        EXPECT_EQ(slot[2].nXpos, 110) << c.name;
    }
}

TEST(GlyptorLocalize, FifteenSeparatorsLeaveEveryFieldEmpty) {
    TestImage strip(140, 40 + 16 * 50 + 40, 255);
    for (int f = 0; f < 16; ++f) Block(strip, 40 + f * 50, 62, 20, 24);
    const Phase2 out = RunPhase2(strip, 1);
    EXPECT_EQ(out.status, Glyptor_SUCCESS) << "phase 2 succeeds";
    ASSERT_EQ(out.fieldCount, 16);
    for (int f = 0; f < 16; ++f) EXPECT_TRUE(out.fields[static_cast<size_t>(f)].empty()) << f;
}
