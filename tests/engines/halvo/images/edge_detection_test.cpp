// The Halvo side's document edges: side images of a bright document on the dark track, built
// pixel by pixel (memory row 0 along the track's bottom edge), and the rectangle, phase and
// result each one gives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "halvo/images/HalvoEdgeDetection.h"
#include "support/images/ImageFixtures.h"

namespace {

using namespace halvo;

constexpr int kW = 1200, kH = 600;
constexpr uint8_t kTrack = 21, kPaper = 201;  // odd: no phase marks

using Fill = std::function<int(int column, int row)>;

// A paper rectangle of columns first..last and rows 0..top on `track`.
Fill Paper(int first, int last, int top, int paper = kPaper, int track = kTrack) {
    return [=](int c, int r) { return c >= first && c <= last && r <= top ? paper : track; };
}

// `fill` with paper over the 32 pixels from the middle column in the rows of the lower half.
Fill CentreStrip(Fill fill) {
    return [=](int c, int r) { return c >= kW / 2 && c < kW / 2 + 32 && r < kH / 2 ? kPaper : fill(c, r); };
}

std::vector<uint8_t> Side(const Fill& fill, int width = kW, int height = kH) {
    return fixtures::FilledDib(uint32_t(width), uint32_t(height), fill);
}

// The first bytes of row 0 given, the rest of the image from `fill`.
Fill WithFirstBytes(Fill fill, std::vector<int> bytes) {
    return [=](int c, int r) { return r == 0 && c < int(bytes.size()) ? bytes[size_t(c)] : fill(c, r); };
}

void ExpectRectangle(const DocumentRectangle& r, DocumentRectangle expected) {
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
}

TEST(HalvoEdgeDetection, FindsTheDocumentAgainstEachRowsBackground) {
    const DocumentRectangle whole{0, kH, kW, 0};
    const struct {
        const char* name;
        Fill fill;
        bool front;
        int result;
        DocumentRectangle rect;
    } cases[] = {
        {"uniform image", [](int, int) { return kTrack; }, true, kEdgeMissing, whole},
        {"left edge past the middle", Paper(620, 1100, 500), true, kEdgeMissing, whole},
        // 1001 columns (remainder 1): the left column goes; rows 0..495 are 496, kept.
        {"1001 columns", Paper(100, 1100, 495), true, kEdgesFound, {101, 495, 1100, 0}},
        // Rows 0..500 (remainder 5): bottom 2, top 497.
        {"top row 500", Paper(100, 1099, 500), true, kEdgesFound, {100, 497, 1099, 2}},
        // The track's background 3: the threshold is still 10, an excess of 10 is not a document.
        {"dark track, excess 10", Paper(100, 1099, 495, 13, 3), true, kEdgeMissing, whole},
        {"dark track, excess 11", Paper(100, 1099, 495, 14, 3), true, kEdgesFound, {100, 495, 1099, 0}},
        // A bright strip over the 32 centre pixels of the lower half: 20 % of its 201 is 40, and
        // the rest of the document must stand out by more.
        {"excess 40 beside a centre of 201", CentreStrip(Paper(100, 1099, 495, 61)), true, kEdgeMissing, whole},
        {"excess 41 beside a centre of 201",
         CentreStrip(Paper(100, 1099, 495, 62)),
         true,
         kEdgesFound,
         {100, 495, 1099, 0}},
        // The track brightens row by row: each row is compared with its own background.
        {"background rising by row",
         [](int c, int r) { return (c >= 100 && c <= 1099 && r <= 495 ? 100 : 0) + 10 + r / 6; },
         true,
         kEdgesFound,
         {100, 495, 1099, 0}},
        // The front's background is at W - 17, the rear's at column 0.
        {"front, document at column 0", Paper(0, 999, 495), true, kEdgesFound, {0, 495, 999, 0}},
        {"rear, document at column 0", Paper(0, 999, 495), false, kEdgeMissing, whole},
        {"rear, document to the last column", Paper(200, kW - 1, 495), false, kEdgesFound, {200, 495, kW - 1, 0}},
        {"front, document to the last column", Paper(200, kW - 1, 495), true, kEdgeMissing, whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dib = Side(c.fill);
        DocumentRectangle rect{-1, -1, -1, -1};
        int32_t phase = -1;
        EXPECT_EQ(DetectDocumentEdges(dib.data(), &rect, &phase, 4, c.front), c.result);
        ExpectRectangle(rect, c.rect);
    }
}

TEST(HalvoEdgeDetection, TheTopIsTheHighestOfThreeProbes) {
    // Left, right and middle corners raised in turn; the top is the highest any probe sees.
    const struct {
        const char* name;
        int raisedFirst, raisedLast;
    } cases[] = {{"left", 100, 115}, {"right", 1083, 1098}, {"middle", 599, 614}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dib = Side([&](int col, int r) {
            const int top = col >= c.raisedFirst && col <= c.raisedLast ? 559 : 495;
            return Paper(100, 1099, top)(col, r);
        });
        DocumentRectangle rect;
        ASSERT_EQ(DetectDocumentEdges(dib.data(), &rect, nullptr, 4, true), kEdgesFound);
        ExpectRectangle(rect, {100, 559, 1099, 0});
    }
    // Outside the three probes a raised part is not seen.
    const auto dib = Side([](int col, int r) { return Paper(100, 1099, col >= 300 && col < 316 ? 559 : 495)(col, r); });
    DocumentRectangle rect;
    ASSERT_EQ(DetectDocumentEdges(dib.data(), &rect, nullptr, 4, true), kEdgesFound);
    ExpectRectangle(rect, {100, 495, 1099, 0});
}

TEST(HalvoEdgeDetection, ColourPhaseOfTheRectangle) {
    // Bytes with the lowest bit clear among the first 2g of row 0 mark the scan's phase: the
    // last one's index modulo g, once there are two.
    const struct {
        const char* name;
        std::vector<int> firstBytes;
        int first, last;  // the paper's columns
        int group;
        bool front;
        int phase;
    } cases[] = {
        // g 4: marks 1 and 6, phase 2; left 100: i = 99 mod 4 = 3, 2 - 3 + 4 = 3, read as 1.
        {"g 4, left 100", {21, 20, 21, 21, 21, 21, 20, 21}, 100, 1099, 4, true, 1},
        // left 102: i = 1, 2 - 1 = 1, read as 3.
        {"g 4, left 102", {21, 20, 21, 21, 21, 21, 20, 21}, 102, 1101, 4, true, 3},
        // left 101: i = 0, phase 2 as it is.
        {"g 4, left 101", {21, 20, 21, 21, 21, 21, 20, 21}, 101, 1100, 4, true, 2},
        // One mark only: phase 0; left 100 gives 0 - 3 + 4 = 1, read as 3.
        {"g 4, one mark", {21, 20, 21, 21, 21, 21, 21, 21}, 100, 1099, 4, true, 3},
        // A mark past the first 8 bytes does not count.
        {"g 4, mark at 8", {21, 20, 21, 21, 21, 21, 21, 21, 20}, 100, 1099, 4, true, 3},
        // g 3: marks 1 and 4, phase 1; left 101: i = 100 mod 3 = 1, 3 - 1 = 2; the rear adds 1.
        {"g 3, front", {21, 20, 21, 21, 20, 21}, 101, 1100, 3, true, 2},
        {"g 3, rear", {21, 20, 21, 21, 20, 21}, 101, 1100, 3, false, 3},
        // left 100: i = 99 mod 3 = 0, kept.
        {"g 3, left 100", {21, 20, 21, 21, 20, 21}, 100, 1099, 3, true, 0},
        // left 0 below the phase 2 (marks 2 and 5): (0 - 2) mod 3 = 1, 3 - 1 = 2.
        {"g 3, left below the phase", {201, 201, 200, 201, 201, 200}, 0, 999, 3, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dib = Side(WithFirstBytes(Paper(c.first, c.last, 495), c.firstBytes));
        DocumentRectangle rect;
        int32_t phase = -1;
        ASSERT_EQ(DetectDocumentEdges(dib.data(), &rect, &phase, c.group, c.front), kEdgesFound);
        EXPECT_EQ(rect.left, c.first);
        EXPECT_EQ(phase, c.phase);
    }
}

TEST(HalvoEdgeDetection, RefusesWhatItCannotSearch) {
    DocumentRectangle rect;
    int32_t phase = 0;
    const auto dib = Side(Paper(100, 1099, 495));
    EXPECT_EQ(DetectDocumentEdges(nullptr, &rect, &phase, 4, true), kEdgesNoImage);
    EXPECT_EQ(DetectDocumentEdges(dib.data(), nullptr, &phase, 4, true), kEdgesNoRectangle);

    // Sides too narrow for the centre's 32 pixels, or too short for the third band, are refused
    // with the whole image; the image holds exactly its rows, so a read past it would show.
    const struct {
        int width, height, result;
    } sizes[] = {{62, kH, kEdgesNoImage}, {64, kH, kEdgeMissing}, {kW, 124, kEdgesNoImage}, {kW, 125, kEdgeMissing}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const auto small = Side([](int, int) { return kTrack; }, s.width, s.height);
        rect = {};
        EXPECT_EQ(DetectDocumentEdges(small.data(), &rect, &phase, 4, true), s.result);
        ExpectRectangle(rect, {0, s.height, s.width, 0});
    }

    // An image size that gives rows shorter than the width.
    auto shortRows = dib;
    const uint32_t size = uint32_t(kW - 1) * kH;
    std::memcpy(&shortRows[20], &size, 4);
    EXPECT_EQ(DetectDocumentEdges(shortRows.data(), &rect, &phase, 4, true), kEdgesNoImage);
}

}  // namespace
