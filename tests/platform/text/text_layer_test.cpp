// The text layer: font metrics in the record's sign convention, where ink falls against the
// baseline and the extent, the bundled fall-back, quarter turns, packed rows and boxed text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/FontLocator.h"
#include "text/MonoSurface.h"
#include "text/TextBox.h"
#include "text/TextFont.h"

namespace {

LOGFONTA Font(int height, const char* face = "Arial", int weight = 400) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    return f;
}

struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

InkBox InkOf(const text::MonoSurface& s) {
    InkBox b;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.Ink(x, y)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

TEST(TextFontMetrics, HeightFollowsTheRecordsSignConvention) {
    struct Case {
        int height;
        int characterHeight;  // height less internal leading, for a negative record height
        int cellHeight;       // ascent + descent, for a positive one
    } cases[] = {{-21, 21, 0}, {-16, 16, 0}, {27, 0, 27}, {40, 0, 40}};
    for (const Case& c : cases) {
        auto font = text::TextFont::Create(Font(c.height));
        ASSERT_NE(font, nullptr) << c.height;
        const text::TextMetrics& m = font->Metrics();
        EXPECT_EQ(m.height, m.ascent + m.descent) << c.height;
        EXPECT_GT(m.descent, 0) << c.height;
        if (c.characterHeight != 0) {
            EXPECT_EQ(m.height - m.internalLeading, c.characterHeight) << c.height;
        }
        if (c.cellHeight != 0) {
            EXPECT_EQ(m.height, c.cellHeight) << c.height;
        }
    }
}

TEST(TextFontDrawing, InkSitsOnTheBaselineWithinTheExtent) {
    auto font = text::TextFont::Create(Font(-21));
    ASSERT_NE(font, nullptr);
    text::MonoSurface surface(200, 40);
    const int baseline = 25;
    const int width = font->Draw(surface, 10, baseline, "HIH");
    EXPECT_EQ(width, font->Extent("HIH"));
    const InkBox ink = InkOf(surface);
    ASSERT_FALSE(ink.Empty());
    EXPECT_EQ(ink.bottom, baseline - 1);  // capitals stand on the baseline
    EXPECT_GE(ink.top, baseline - font->Metrics().ascent);
    EXPECT_GE(ink.left, 10);
    EXPECT_LT(ink.right, 10 + width);
    // A capital is about 0.69 of the character height tall in the metric twin of Arial.
    EXPECT_NEAR(ink.bottom - ink.top + 1, 15, 1);
}

TEST(TextFontDrawing, ExtentsAddUpWithoutKerningAndBoldIsWider) {
    auto regular = text::TextFont::Create(Font(-21));
    auto bold = text::TextFont::Create(Font(-21, "Arial", 700));
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(regular->Extent("AV"), regular->Extent("A") + regular->Extent("V"));
    EXPECT_EQ(regular->Extent(""), 0);
    EXPECT_GT(bold->Extent("endorsed"), regular->Extent("endorsed"));
    EXPECT_NE(bold->FilePath().find("Bold"), std::string::npos) << bold->FilePath();
}

TEST(TextFontDrawing, LatinOneTextReadsLikeItsUtf8Form) {
    auto font = text::TextFont::Create(Font(-21));
    ASSERT_NE(font, nullptr);
    text::MonoSurface latin(60, 30), utf8(60, 30);
    font->Draw(latin, 2, 22, "\xE9t\xE9");
    font->Draw(utf8, 2, 22, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(latin.PackedRows(1), utf8.PackedRows(1));
    EXPECT_FALSE(latin.Blank());
}

TEST(TextFontDrawing, UnderlineRunsUnderTheWholeLine) {
    LOGFONTA record = Font(-21);
    record.lfUnderline = 1;
    auto font = text::TextFont::Create(record);
    ASSERT_NE(font, nullptr);
    text::MonoSurface surface(120, 40);
    const int width = font->Draw(surface, 5, 25, "x x");
    bool found = false;
    for (int y = 26; y < 40 && !found; ++y) {
        bool full = true;
        for (int x = 5; x < 5 + width; ++x) full = full && surface.Ink(x, y);
        found = full;
    }
    EXPECT_TRUE(found);
}

TEST(FontLocator, AnEmptyFaceTakesTheBundledFontAndAnUnknownOneStillGetsAFont) {
    const text::FontFile bundled = text::LocateFontFile("", 700, false);
    EXPECT_NE(bundled.path.find("fonts/LiberationSans-Bold.ttf"), std::string::npos) << bundled.path;
    auto fromBundle = text::TextFont::Create(Font(-21, ""));
    ASSERT_NE(fromBundle, nullptr);
    EXPECT_EQ(fromBundle->FilePath(), text::BundledFontFile(400, false).path);
    auto unknown = text::TextFont::Create(Font(-21, "No Such Face At All"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_GT(unknown->Extent("A"), 0);
}

TEST(MonoSurface, QuarterTurnsAreCounterClockwise) {
    // An L of three pixels in a 3 x 2 surface: (0,0), (0,1), (1,1).
    text::MonoSurface s(3, 2);
    s.SetInk(0, 0);
    s.SetInk(0, 1);
    s.SetInk(1, 1);
    struct Case {
        int turns, width, height;
        std::vector<std::pair<int, int>> ink;
    } cases[] = {
        // clang-format off
        {0, 3, 2, {{0, 0}, {0, 1}, {1, 1}}},
        {1, 2, 3, {{0, 2}, {1, 2}, {1, 1}}},  // the top-left corner goes to the bottom-left
        {2, 3, 2, {{2, 1}, {2, 0}, {1, 0}}},
        {3, 2, 3, {{1, 0}, {0, 0}, {0, 1}}},
        {5, 2, 3, {{0, 2}, {1, 2}, {1, 1}}},
        // clang-format on
    };
    for (const Case& c : cases) {
        const text::MonoSurface r = s.Rotated(c.turns);
        ASSERT_EQ(r.Width(), c.width) << c.turns;
        ASSERT_EQ(r.Height(), c.height) << c.turns;
        int count = 0;
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) count += r.Ink(x, y);
        EXPECT_EQ(count, 3) << c.turns;
        for (auto [x, y] : c.ink) EXPECT_TRUE(r.Ink(x, y)) << c.turns << " at " << x << "," << y;
    }
}

TEST(MonoSurface, PackedRowsAreMostSignificantBitFirstWithInkClear) {
    text::MonoSurface s(10, 2);
    s.SetInk(0, 0);
    s.SetInk(9, 0);
    s.SetInk(100, 0);  // outside: dropped
    EXPECT_EQ(s.PackedRows(4), (std::vector<uint8_t>{0x7F, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(text::MonoSurface::PackedRowBytes(10, 2), 2);
    EXPECT_EQ(text::MonoSurface::PackedRowBytes(17, 4), 4);
}

TEST(TextBox, WordsBreakAtTheBoxEdgeAndLinesAlign) {
    auto font = text::TextFont::Create(Font(-16));
    ASSERT_NE(font, nullptr);
    const int twoWords = font->Extent("AAA BBB");
    const auto lines = text::BreakLines(*font, "AAA BBB CCC\r\nDD", twoWords, true);
    EXPECT_EQ(lines, (std::vector<std::string>{"AAA BBB", "CCC", "DD"}));
    EXPECT_EQ(text::BreakLines(*font, "AAA BBB CCC", 1, false), (std::vector<std::string>{"AAA BBB CCC"}));

    struct Case {
        text::Alignment alignment;
        int expectedLeft;  // of the line's extent
    };
    const int boxWidth = 200;
    const int width = font->Extent("III");
    for (Case c : {Case{text::Alignment::Left, 0}, Case{text::Alignment::Centre, (boxWidth - width) / 2},
                   Case{text::Alignment::Right, boxWidth - width}}) {
        text::MonoSurface box(boxWidth, 60);
        text::DrawTextInBox(*font, box, "III", {c.alignment, false});
        const InkBox ink = InkOf(box);
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.left, c.expectedLeft);
        EXPECT_LE(ink.right, c.expectedLeft + width);
        EXPECT_LT(ink.bottom, font->Metrics().ascent);  // first line from the box's top
    }
}

}  // namespace
