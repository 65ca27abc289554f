// Character segmentation on synthetic strips: the gap cases and the final selection of
// E-13B, CMC-7's grouping, white-space insertion, the two shape checks, the moving window,
// and the bounds of the candidate and symbol buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GlyptorTestImages.h"
#include "cmc7bars/Cmc7Bars.h"
#include "glyptor/Recognize.h"
#include "glyptor/Segment.h"

using glyptor_test::Block;
using glyptor_test::TestImage;

namespace {

CGlyptorLogger g_log;

// A white space of the band rows 60 to 89.
SGlyptorRect Space(int x, int width) { return {x, 60, 30, width}; }

class SegmentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { recogniser_ = new CRecognize; }
    static void TearDownTestSuite() {
        delete recogniser_;
        recogniser_ = nullptr;
    }
    void SetUp() override {
        result_.pstSymbols = symbols_;
        result_.pchText = text_;
        result_.nNoOfSymbols = 0;
    }
    // Segments the field (or the CMC-7 line) of `binary`, read from the same pixels.
    Glyptor_Status Segment(TestImage& binary, std::vector<SGlyptorRect> spaces, bool cmc7 = false) {
        result_.pstImage2 = binary.rec();
        TestImage grey(binary.mat());
        CSegment segment(*recogniser_);
        return cmc7 ? segment.DoCharacterSegmentationCMC7(200, 1, grey.rec(), binary.rec(), spaces, result_, g_log)
                    : segment.DoCharacterSegmentation(200, 0, 1, grey.rec(), binary.rec(), spaces, result_, g_log);
    }

    static CRecognize* recogniser_;
    stResultData result_;
    SSymbolData symbols_[kMaxSymbols];
    char text_[kMaxSymbols];
};

CRecognize* SegmentTest::recogniser_ = nullptr;

}  // namespace

TEST_F(SegmentTest, GapCasesOfAnE13bField) {
    struct Case {
        const char* name;
        int blockWidth;
        int stored;
        int storedWidth;  // of the one symbol, 0 when none is stored
    };
    // A block 23 rows high between white spaces at 40 and after it: a stretch up to 28
    // columns is one character; one more is read with the window, one window wide; more than
    // 200 gives nothing.
    const Case cases[] = {
        {"28 columns: one character", 28, 1, 28},
        {"29 columns: the window", 29, 1, 20},
        {"201 columns: nothing", 201, 0, 0},
    };
    for (const Case& c : cases) {
        TestImage binary(140, 400, 255);
        Block(binary, 60, 63, c.blockWidth, 23);
        SetUp();
        EXPECT_EQ(Segment(binary, {Space(0, 60), Space(60 + c.blockWidth, 340 - c.blockWidth)}), Glyptor_SUCCESS)
            << c.name;
        ASSERT_EQ(result_.nNoOfSymbols, c.stored) << c.name;
        if (c.stored) {
            EXPECT_EQ(symbols_[0].nWidth, c.storedWidth) << c.name;
        }
    }
}

TEST_F(SegmentTest, FinalSelectionOfCandidates) {
    struct Case {
        const char* name;
        int x, width, height;
        int stored;
        double scale;  // of the recogniser's confidence
        Glyptor_Status status;
    };
    const Case cases[] = {
        {"at the left edge, 0.2 in from the end", 40, 20, 23, 1, 1.0, Glyptor_SUCCESS},
        {"one column further left", 39, 20, 23, 0, 0, Glyptor_SUCCESS},
        {"27 high and 25 wide", 60, 25, 27, 1, 0.9025, Glyptor_SUCCESS},
        {"averaging 35 rows: stored, counted, status 1", 60, 20, 35, 1, 0.95, Glyptor_FAILURE},
    };
    for (const Case& c : cases) {
        TestImage binary(140, 400, 255);
        Block(binary, c.x, 86 - c.height, c.width, c.height);
        SetUp();
        const std::vector<SGlyptorRect> spaces{{0, 50, 40, c.x}, {c.x + c.width, 50, 40, 400 - c.x - c.width}};
        EXPECT_EQ(Segment(binary, spaces), c.status) << c.name;
        ASSERT_EQ(result_.nNoOfSymbols, c.stored) << c.name;
        if (!c.stored) continue;
        char symbol = '?';
        double raw = 0;
        TestImage grey(binary.mat());
        recogniser_->RecognizeCharacter(1, 1, grey.rec(), {c.x, 86 - c.height, c.height, c.width}, &symbol, &raw,
                                        g_log);
        EXPECT_EQ(symbols_[0].chSymbol, symbol) << c.name;
        EXPECT_NEAR(symbols_[0].dConfidence, raw * c.scale * 1000, 1e-6) << c.name;
        EXPECT_EQ(text_[0], symbol) << c.name;
        EXPECT_EQ(result_.nLineConfidence, 1000) << c.name;
    }
}

TEST_F(SegmentTest, SingleWhiteSpaceStoresNothing) {
    TestImage binary(140, 300, 255);
    Block(binary, 100, 63, 20, 23);
    EXPECT_EQ(Segment(binary, {Space(0, 300)}), Glyptor_SUCCESS);
    EXPECT_EQ(result_.nNoOfSymbols, 0);
}

TEST_F(SegmentTest, CandidateAndSymbolBuffersAreBounded) {
    // 110 characters in one field: 100 candidates are kept and the last stored becomes a
    // reject; after 150 symbols of earlier fields only 50 fit, the last of them a reject.
    TestImage binary(140, 40 + 110 * 24 + 40, 255);
    std::vector<SGlyptorRect> spaces{Space(0, 52)};
    for (int i = 0; i < 110; ++i) {
        Block(binary, 52 + i * 24, 63, 12, 23);
        spaces.push_back(Space(64 + i * 24, 12));
    }
    EXPECT_EQ(Segment(binary, spaces), Glyptor_SUCCESS);
    ASSERT_EQ(result_.nNoOfSymbols, 100);
    EXPECT_EQ(symbols_[99].chSymbol, '?');
    EXPECT_EQ(symbols_[99].dConfidence, 0);
    EXPECT_NE(symbols_[98].chSymbol, '?');
    SetUp();
    result_.nNoOfSymbols = 150;
    symbols_[149].chSymbol = '7';
    EXPECT_EQ(Segment(binary, spaces), Glyptor_SUCCESS);
    EXPECT_EQ(result_.nNoOfSymbols, kMaxSymbols);
    EXPECT_EQ(symbols_[149].chSymbol, '7') << "earlier symbols stay";
    EXPECT_EQ(symbols_[199].chSymbol, '?');
}

TEST_F(SegmentTest, CmcSevenGroupsTheBarsOfACharacter) {
    struct Case {
        const char* name;
        int firstSpace;  // column of the first white space
        int gap;         // columns of the character between white spaces
        int stored;
    };
    // Bars of 2 columns 2 apart make up one character of `gap` columns.
    const Case cases[] = {
        {"a zero-width white space goes in front", 5, 18, 1},
        {"26 columns: one character", 0, 26, 1},
        {"27 columns: opened and read with the window", 0, 27, 1},
    };
    for (const Case& c : cases) {
        TestImage binary(140, 300, 255);
        const int start = 60;
        for (int x = start; x < start + c.gap; x += 4) Block(binary, x, 65, 2, 20);
        std::vector<SGlyptorRect> spaces;
        if (c.firstSpace > 0) spaces.push_back(Space(c.firstSpace, start - c.firstSpace));
        else spaces.push_back(Space(0, start));
        spaces.push_back(Space(start + c.gap, 300 - start - c.gap));
        SetUp();
        EXPECT_EQ(Segment(binary, spaces, true), Glyptor_SUCCESS) << c.name;
        EXPECT_EQ(result_.nNoOfSymbols, c.stored) << c.name;
    }
}

TEST_F(SegmentTest, CmcSevenConfidenceBySize) {
    // A CMC-7 0 at 200 dpi: bars a column wide, their axes 0.30 mm apart, 0.50 mm at the third
    // and fourth intervals.
    const int bars[] = {60, 62, 65, 69, 73, 75, 77};
    for (const auto& [height, scale] : {std::pair{18, 1.0}, std::pair{25, 0.95}}) {
        TestImage binary(140, 300, 255);
        for (const int x : bars) Block(binary, x, 86 - height, 1, height);
        SetUp();
        // White spaces that leave the character's gap wider than its ink: one character.
        ASSERT_EQ(Segment(binary, {Space(0, 58), Space(80, 220)}, true), Glyptor_SUCCESS);
        ASSERT_EQ(result_.nNoOfSymbols, 1);
        EXPECT_EQ(symbols_[0].nXpos, 60);
        EXPECT_EQ(symbols_[0].nWidth, 18);  // the bars' columns, 60 to 77: the bars read surely place the box
        EXPECT_EQ(symbols_[0].nHeight, height);
        // The bars give the character and its confidence where the shape reader reads less.
        char symbol = '?';
        double raw = 0;
        TestImage grey(binary.mat());
        recogniser_->RecognizeCharacter(1, 2, grey.rec(), {60, 86 - height, height, 19}, &symbol, &raw, g_log);
        const cmc7bars::BarReading read = cmc7bars::ReadBarsInBox(
            {grey.rec()->puchImageData, 300, 140, grey.rec()->stride}, 60, 86 - height, 78, 85, 200 / 25.4);
        ASSERT_TRUE(cmc7bars::IsSure(read)) << height;
        EXPECT_EQ(symbols_[0].chSymbol, '0') << height;
        const double expected = symbol == '0' ? std::max(raw, read.fit) : read.fit;
        EXPECT_NEAR(symbols_[0].dConfidence, expected * scale * 1000, 1e-6) << height;
    }
}

TEST_F(SegmentTest, CutColumnsForTouchingCharacters) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> runs;  // first row (from the stretch's top), length, one per column
        bool cmc7;
        std::vector<int> inserted;  // widths of the white spaces inserted
    };
    // The stretch is rows 60 to 89; columns not listed are black throughout.
    const Case cases[] = {
        {"a run of 4 inside: cut", {{10, 4}, {10, 4}, {10, 4}, {10, 4}}, false, {4}},
        {"a run of 5 inside: no cut", {{10, 5}, {10, 5}, {10, 5}, {10, 5}}, false, {}},
        {"CMC-7 cuts at a run of 5", {{10, 5}, {10, 5}, {10, 5}, {10, 5}}, true, {4}},
        {"a run from the top row: one transition", {{0, 3}, {0, 3}, {0, 3}, {0, 3}}, false, {4}},
        {"last run of 3 left out", {{10, 2}, {10, 2}, {10, 2}}, false, {}},
    };
    for (const Case& c : cases) {
        TestImage binary(140, 200, 0);
        const SGlyptorRect stretch{50, 60, 30, 40};
        for (size_t i = 0; i < c.runs.size(); ++i) {
            Block(binary, 70 + static_cast<int>(i), 60, 1, 30, 255);
            Block(binary, 70 + static_cast<int>(i), 60 + c.runs[i].first, 1, c.runs[i].second, 0);
        }
        std::vector<SGlyptorRect> spaces{Space(0, 50), Space(90, 110)};
        CSegment segment(*recogniser_);
        ASSERT_EQ(c.cmc7 ? segment.InsertWhiteSpacesCMC7(200, binary.rec(), stretch, 0, spaces)
                         : segment.InsertWhiteSpaces(200, binary.rec(), stretch, 0, spaces),
                  Glyptor_SUCCESS);
        std::vector<int> widths;
        for (size_t i = 1; i + 1 < spaces.size(); ++i) widths.push_back(spaces[i].nWidth);
        EXPECT_EQ(widths, c.inserted) << c.name;
        if (!c.inserted.empty()) {
            EXPECT_EQ(spaces[1].nXpos, 70) << c.name;
        }
    }
}

TEST_F(SegmentTest, RunsOfCutColumnsAreKeptByTheirPlace) {
    // Two runs of cut columns: every run followed by another is inserted; the last only when
    // longer than 3 (CMC-7: every run of at least 3).
    struct Case {
        int first, second;
        std::vector<int> e13b, cmc7;
    };
    for (const Case& c : {Case{1, 5, {1, 5}, {5}}, Case{5, 1, {5}, {5}}, Case{2, 2, {2}, {}}}) {
        TestImage binary(140, 200, 0);
        const auto cut = [&](int x, int width) {
            Block(binary, x, 60, width, 30, 255);
            Block(binary, x, 70, width, 2, 0);
        };
        cut(60, c.first);
        cut(75, c.second);
        CSegment segment(*recogniser_);
        for (bool cmc7 : {false, true}) {
            std::vector<SGlyptorRect> spaces{Space(0, 50), Space(100, 100)};
            cmc7 ? segment.InsertWhiteSpacesCMC7(200, binary.rec(), {50, 60, 30, 50}, 0, spaces)
                 : segment.InsertWhiteSpaces(200, binary.rec(), {50, 60, 30, 50}, 0, spaces);
            std::vector<int> widths;
            for (size_t i = 1; i + 1 < spaces.size(); ++i) widths.push_back(spaces[i].nWidth);
            EXPECT_EQ(widths, cmc7 ? c.cmc7 : c.e13b) << c.first << "," << c.second << (cmc7 ? " CMC-7" : " E-13B");
        }
    }
}

TEST_F(SegmentTest, ShapeChecks) {
    CSegment segment(*recogniser_);
    // A single thin diagonal stroke is rejected; beside a second shape it is not examined.
    for (const bool second : {false, true}) {
        TestImage binary(140, 100, 255);
        for (int i = 0; i < 20; ++i) Block(binary, 30 + i, 60 + i, 3, 1);
        if (second) Block(binary, 44, 62, 4, 4);
        bool reject = false;
        ASSERT_EQ(segment.PostProcessing(binary.rec(), {28, 58, 24, 24, 0.9, '1'}, &reject), Glyptor_SUCCESS);
        EXPECT_EQ(reject, !second) << (second ? "with a second contour" : "alone");
    }
    bool reject = false;
    TestImage solid(140, 100, 255);
    Block(solid, 30, 60, 14, 22);
    ASSERT_EQ(segment.PostProcessing(solid.rec(), {29, 59, 24, 16, 0.9, '8'}, &reject), Glyptor_SUCCESS);
    EXPECT_FALSE(reject) << "a full character";

    // The amount symbol needs more than 4 columns with a run over 0.35 of its height.
    for (const auto& [columns, rejected] : {std::pair{5, false}, std::pair{4, true}}) {
        TestImage binary(140, 100, 255);
        Block(binary, 30, 60, columns, 12);
        Block(binary, 40, 60, 4, 3);
        reject = false;
        ASSERT_EQ(segment.PostProcessing2(binary.rec(), {30, 60, 20, 14, 0.9, ';'}, &reject), Glyptor_SUCCESS);
        EXPECT_EQ(reject, rejected) << columns << " columns";
        reject = false;
        ASSERT_EQ(segment.PostProcessing2(binary.rec(), {30, 60, 20, 14, 0.9, '3'}, &reject), Glyptor_SUCCESS);
        EXPECT_FALSE(reject) << "other symbols are not examined";
    }
    // A box that reaches the band's last row is examined, not a failure of the field.
    TestImage low(140, 100, 255);
    Block(low, 30, 120, 8, 20);
    reject = true;
    EXPECT_EQ(segment.PostProcessing2(low.rec(), {30, 120, 20, 10, 0.9, ';'}, &reject), Glyptor_SUCCESS);
    EXPECT_EQ(segment.PostProcessing2(low.rec(), {30, 140, 20, 10, 0.9, ';'}, &reject), Glyptor_FAILURE)
        << "a box outside the image";
}

TEST_F(SegmentTest, WindowZoneWithoutInkLeavesItsRecord) {
    TestImage binary(140, 200, 255);
    cv::Mat regionGrow = binary.mat();
    SSymbolData out[2] = {{1, 2, 3, 4, 0.5, 'x'}, {5, 6, 7, 8, 0.5, 'y'}};
    CSegment segment(*recogniser_);
    ASSERT_EQ(segment.MovingWindowRecog_R2L(200, 1, binary.rec(), regionGrow, {50, 60, 30, 54}, 2, out, g_log),
              Glyptor_SUCCESS);
    EXPECT_EQ(out[0].chSymbol, 'x');
    EXPECT_EQ(out[1].chSymbol, 'y');
    // A stretch narrower than a window is searched in one window.
    Block(binary, 60, 63, 12, 23);
    regionGrow = binary.mat();
    ASSERT_EQ(segment.MovingWindowRecog_R2L(200, 1, binary.rec(), regionGrow, {58, 60, 30, 15}, 1, out, g_log),
              Glyptor_SUCCESS);
    EXPECT_EQ(out[0].nXpos, 60);
    EXPECT_EQ(out[0].nWidth, 12);
}
