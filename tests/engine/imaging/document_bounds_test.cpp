// Document bounds and skew: rectangle fixtures on a dark background, trimmed to 8-pixel
// units, the phase carried over, tilted fixtures with known angles, and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "imaging/DocumentBounds.h"
#include "imaging/ImageError.h"

namespace {

constexpr uint8_t kBackground = 21;  // odd: no phase marks in the first samples
constexpr uint8_t kPaper = 200;

// An 8-bit scan of `width` x `height` whose memory row r, column x is bright where `paper`.
std::vector<uint8_t> Scan(uint32_t width, uint32_t height, const std::function<bool(double x, double row)>& paper,
                          uint8_t background = kBackground) {
    std::vector<uint8_t> topDown(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            topDown[size_t(y) * width + x] = paper(x, height - 1 - y) ? kPaper : background;
    return fixtures::MakeDib(topDown, width, height, 8);
}

// The axis-aligned document of columns 150..1152 (1003 wide) and memory rows 10..309.
bool Document(double x, double row) { return x >= 150 && x <= 1152 && row >= 10 && row <= 309; }

// A document of columns 150..1152 and memory rows 50..349 turned by `degrees` (anticlockwise,
// rows counted upward) about its centre; its corners stay inside a scan of 1300 x 400.
std::function<bool(double, double)> Tilted(double degrees) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), cx = 651, cy = 199.5;
    return [=](double x, double row) {
        const double dx = x - cx, dy = row - cy;
        const double u = dx * c + dy * s + cx, v = -dx * s + dy * c + cy;
        return u >= 150 && u <= 1152 && v >= 50 && v <= 349;
    };
}

void ExpectRectangle(const DocumentRectangle& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(FindDocumentBounds, RectangleTrimmedToEights) {
    struct Case {
        const char* name;
        std::function<bool(double, double)> paper;
        uint8_t background;
        int borderSide;
        int expected;
        DocumentRectangle rectangle;
    };
    const Case cases[] = {
        // 1003 columns: left + 2, right - 1; 300 rows: bottom + 2, top - 2.
        {"document", Document, kBackground, 0, 0, {152, 307, 1151, 12}},
        {"border on the left", Document, kBackground, 1, 0, {152, 307, 1151, 12}},
        {"touching the right edge, border on the left",
         [](double x, double row) { return x >= 150 && row >= 10 && row <= 309; },
         kBackground,
         1,
         0,
         {153, 307, 1296, 12}},
        {"touching the right edge, border there",
         [](double x, double row) { return x >= 150 && row >= 10 && row <= 309; },
         kBackground,
         0,
         -8,
         {0, 400, 1300, 0}},
        {"background of 131", Document, 131, 0, -8, {0, 400, 1300, 0}},
        {"background of 130", Document, 130, 0, 0, {152, 307, 1151, 12}},
        {"no document", [](double, double) { return false; }, 9, 0, -7, {0, 400, 1300, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dib = Scan(1300, 400, c.paper, c.background);
        DocumentRectangle r{};
        int phase = 0;
        EXPECT_EQ(FindDocumentBounds(dib.data(), &r, &phase, c.borderSide), c.expected);
        ExpectRectangle(r, c.rectangle.left, c.rectangle.top, c.rectangle.right, c.rectangle.bottom);
    }
    DocumentRectangle r{};
    EXPECT_EQ(FindDocumentBounds(nullptr, &r, nullptr, 0), -1);
    const auto dib = Scan(1300, 400, Document);
    EXPECT_EQ(FindDocumentBounds(dib.data(), nullptr, nullptr, 0), -4);
}

// The phase of the trimmed image's first column: (phase - (left - 1) % 4) mod 4, red and
// blue exchanged; the scan marks its phase by samples with the lowest bit 0.
TEST(FindDocumentBounds, PhaseCarriedOverToTheRectangle) {
    struct Case {
        int given;
        std::vector<int> marks;  // first-row samples made even
        int expected;
    };
    const Case cases[] = {{0, {}, 3},        {1, {}, 2}, {2, {}, 1}, {3, {}, 0}, {0, {2, 5}, 2},  // marked phase 1
                          {0, {2, 5, 7}, 0},  // the last mark decides: 3
                          {2, {4}, 1}};       // one mark alone sets nothing
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " marks " << c.marks.size());
        auto dib = Scan(1300, 400, Document);
        for (int k : c.marks) dib[1064 + k] = kBackground - 1;
        DocumentRectangle r{};
        int phase = c.given;
        ASSERT_EQ(FindDocumentBounds(dib.data(), &r, &phase, 0), 0);
        ASSERT_EQ(r.left, 152);  // (152 - 1) % 4 = 3
        EXPECT_EQ(phase, c.expected);
    }
}

TEST(FindDocumentBoundsByBorder, RectangleFromTheBorderExcess) {
    const auto dib = Scan(1300, 400, Document);
    for (int borderSide : {0, 1}) {
        SCOPED_TRACE(borderSide);
        DocumentRectangle r{};
        int phase = 0;
        ASSERT_EQ(FindDocumentBoundsByBorder(dib.data(), &r, &phase, borderSide), 0);
        ExpectRectangle(r, 152, 308, 1151, 5);  // rows 4..309: 306 rows, bottom + 1, top - 1
    }
    const auto blank = Scan(1300, 400, [](double, double) { return false; });
    DocumentRectangle r{1, 2, 3, 4};
    EXPECT_EQ(FindDocumentBoundsByBorder(blank.data(), &r, nullptr, 0), -7);
    ExpectRectangle(r, 0, 400, 1300, 0);
    EXPECT_EQ(FindDocumentBoundsByBorder(nullptr, &r, nullptr, 0), -1);
    EXPECT_EQ(FindDocumentBoundsByBorder(dib.data(), nullptr, nullptr, 0), -4);
}

TEST(CompleteDocumentBounds, FillsTheEdgesStillZero) {
    const auto dib = Scan(1300, 400, Document);
    const uint8_t* pixels = dib.data() + 1064;
    DocumentRectangle r{0, 0, 0, 0};
    int filled = 0;
    ASSERT_EQ(CompleteDocumentBounds(pixels, 1300, 400, 1300, 0, &r, &filled), 0);
    EXPECT_EQ(filled, 4);
    ExpectRectangle(r, 150, 309, 1152, 10);
    // Edges already known stay; a scan that starts later counts columns from the scan's start.
    r = {0, 250, 0, 0};
    ASSERT_EQ(CompleteDocumentBounds(pixels, 1300, 400, 1300, 100, &r, &filled), 0);
    EXPECT_EQ(filled, 3);
    ExpectRectangle(r, 150, 250, 1152, 10);
    const auto blank = Scan(1300, 400, [](double, double) { return false; });
    r = {};
    EXPECT_EQ(CompleteDocumentBounds(blank.data() + 1064, 1300, 400, 1300, 0, &r, &filled), -3);
    EXPECT_EQ(CompleteDocumentBounds(nullptr, 1300, 400, 1300, 0, &r, &filled), -1);
    EXPECT_EQ(CompleteDocumentBounds(pixels, 1300, 400, 1300, 0, nullptr, &filled), -2);
}

constexpr double kDegree = M_PI / 180;

TEST(EstimateSkewAngle, EdgeMethodOnTiltedDocuments) {
    for (double degrees : {0.0, 1.5, -2.0, 3.0}) {
        SCOPED_TRACE(degrees);
        const auto dib = Scan(1300, 400, Tilted(degrees));
        EXPECT_NEAR(EstimateSkewAngle(dib.data(), 5 * kDegree, 0) / kDegree, degrees, 0.15);
    }
}

// Dark lines of print tilted by a known angle: the slanted sums vary most along them.
TEST(EstimateSkewAngle, ProjectionMethodOnTiltedLines) {
    for (double degrees : {0.0, 1.0, -2.0, 3.0}) {
        SCOPED_TRACE(degrees);
        const double slope = std::tan(degrees * kDegree);
        const auto dib =
            Scan(600, 300, [&](double x, double row) { return std::fmod(row - x * slope + 600, 24) >= 4; });
        EXPECT_NEAR(EstimateSkewAngle(dib.data(), 4 * kDegree, 0.25 * kDegree) / kDegree, degrees, 0.3);
    }
}

TEST(EstimateSkewAngle, Failures) {
    const auto colour = fixtures::MakeDib(std::vector<uint8_t>(30 * 20 * 3, 100), 30, 20, 24);
    EXPECT_EQ(EstimateSkewAngle(colour.data(), 0.1, 0.01), 1001);
    EXPECT_STREQ(LastImageError(), "Unsupported pixel format");
    const auto wide = Scan(1000, 40, Document);
    EXPECT_EQ(EstimateSkewAngle(wide.data(), 0.5, 0.01), 1002);
    EXPECT_STREQ(LastImageError(), "Max angle too big for image widht/height ratio");
}

// Two whole-pixel edge points a quarter of the document apart measure to about half a degree.
TEST(EvaluateDocumentSkew, DegreesOfTiltedDocuments) {
    for (double degrees : {0.0, 1.0, -1.5, 2.5, -4.0}) {
        SCOPED_TRACE(degrees);
        const auto dib = Scan(1300, 400, Tilted(degrees));
        DocumentRectangle r{};
        double measured = 99;
        ASSERT_EQ(EvaluateDocumentSkew(dib.data(), &r, nullptr, 0, &measured), 0);
        EXPECT_NEAR(measured, degrees, 0.5);
    }
    const auto blank = Scan(1300, 400, [](double, double) { return false; });
    DocumentRectangle r{};
    double measured = 99;
    EXPECT_EQ(EvaluateDocumentSkew(blank.data(), &r, nullptr, 0, &measured), -7);
    EXPECT_EQ(measured, 99);
}

}  // namespace
