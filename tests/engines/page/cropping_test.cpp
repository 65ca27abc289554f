// The document's rectangle in page-scanner side images: cheques and cards by their row
// background, pages by their column background; presets, the trim to multiples of 8, the
// thresholds, the colour phase, the probes of a page's sides and the images too small to search.
#include <gtest/gtest.h>

#include <vector>

#include "page/images/ImageCropping.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"
#include "support/images/ImageFixtures.h"

namespace sorvel::test {
namespace {

// A block of the document: columns x0..x1 and memory rows y0..y1, both ends included.
struct Block {
    int x0, x1, y0, y1;
    BYTE value;
};

std::vector<BYTE> Scene(int width, int height, BYTE background, const std::vector<Block>& blocks) {
    return fixtures::FilledDib(uint32_t(width), uint32_t(height), [&](int x, int y) {
        BYTE v = background;
        for (const Block& b : blocks)
            if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) v = b.value;
        return v;
    });
}

bool Same(const DocumentRectangle& a, const DocumentRectangle& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Text(const DocumentRectangle& r) {
    return "l=" + std::to_string(r.left) + " t=" + std::to_string(r.top) + " r=" + std::to_string(r.right) +
           " b=" + std::to_string(r.bottom);
}

TEST(PageCropping, ChequesAndCards) {
    TestFolders folders;
    LogCapture log;
    struct Case {
        const char* name;
        int width, height;
        BYTE background;
        std::vector<Block> document;
        DocumentRectangle preset;
        uint32_t side, documentType;
        int result;
        DocumentRectangle expected;
        int32_t phase;
        const char* logged;
    } cases[] = {
        // 1001 columns trim to 1..1000, 161 rows to 21..180; (1040 - 1) mod 3 = 1 gives phase 0.
        {"front 0..1000",
         1040,
         200,
         20,
         {{0, 1000, 20, 180, 200}},
         {},
         1,
         2,
         0,
         {1, 180, 1000, 21},
         0,
         "ImageCropping: BGD 20, FGD  171, TH 34"},
        {"front 0..1006",
         1040,
         200,
         20,
         {{0, 1006, 20, 180, 200}},
         {},
         1,
         2,
         0,
         {3, 180, 1002, 21},
         1,
         "ImageCropping: Left 0 (Avg 180)"},
        // The rear's background is at the row's start.
        {"rear",
         1040,
         200,
         20,
         {{40, 1030, 20, 180, 200}},
         {},
         0,
         2,
         0,
         {43, 180, 1026, 21},
         0,
         "ImageCropping: Right 1030 (Avg 180)"},
        // A card's threshold is 30 % of its level; (1040 - 41) mod 3 = 0 gives phase 2.
        {"card",
         1040,
         200,
         20,
         {{40, 1000, 20, 180, 200}},
         {},
         1,
         1,
         0,
         {41, 180, 1000, 21},
         2,
         "ImageCropping: BGD 20, FGD  200, TH 60"},
        // A dark document: the background level is the threshold; never below 10.
        {"dark",
         1040,
         200,
         60,
         {{40, 1000, 20, 180, 150}},
         {},
         1,
         2,
         0,
         {41, 180, 1000, 21},
         2,
         "ImageCropping: BGD 60, FGD  135, TH 60"},
        {"darkest",
         1040,
         200,
         2,
         {{40, 1000, 20, 180, 30}},
         {},
         1,
         2,
         0,
         {41, 180, 1000, 21},
         2,
         "ImageCropping: BGD 2, FGD  25, TH 10"},
        // A preset bottom stays; a preset top of 40 counts from the far edge: 1200 - 41.
        {"preset bottom",
         1040,
         1200,
         20,
         {{40, 1000, 10, 1000, 200}},
         {0, 0, 0, 40},
         1,
         2,
         0,
         {41, 1000, 1000, 41},
         2,
         "ImageCropping: Top#01 1000"},
        {"preset top",
         1040,
         1200,
         20,
         {{40, 1000, 10, 1190, 200}},
         {0, 40, 0, 0},
         1,
         2,
         0,
         {41, 1156, 1000, 13},
         2,
         "ImageCropping: Bottom#01 10"},
        {"no contrast",
         1040,
         200,
         20,
         {},
         {},
         1,
         2,
         page::kCropEdgeMissing,
         {0, 200, 1040, 0},
         0,
         "ImageCropping: Left not found"},
        // Narrower than the 512-byte band of the document level: refused, not read.
        {"narrow", 511, 200, 20, {{40, 400, 20, 180, 200}}, {}, 1, 2, page::kCropNoImage, {}, 0, "image too small"},
        {"preset outside",
         1040,
         200,
         20,
         {{40, 1000, 20, 180, 200}},
         {0, 0, 2000, 0},
         1,
         2,
         page::kCropNoRectangle,
         {0, 0, 2000, 0},
         0,
         "preset rect outside the image"},
    };
    for (const Case& c : cases) {
        log.Clear();
        const auto image = Scene(c.width, c.height, c.background, c.document);
        DocumentRectangle rect = c.preset;
        int32_t phase = -1;
        EXPECT_EQ(page::ImageCropping(image.data(), &rect, &phase, page::kThreeComponents, c.side, c.documentType, 0),
                  c.result)
            << c.name;
        EXPECT_TRUE(Same(rect, c.expected)) << c.name << ": " << Text(rect);
        if (c.result == page::kCropFound) {
            EXPECT_EQ(phase, c.phase) << c.name;
        }
        EXPECT_FALSE(log.Matching(c.logged).empty()) << c.name << ": " << c.logged;
    }
    DocumentRectangle rect;
    EXPECT_EQ(page::ImageCropping(nullptr, &rect, nullptr, 3, 1, 2, 0), page::kCropNoImage);
    const auto image = Scene(1040, 200, 20, {});
    EXPECT_EQ(page::ImageCropping(image.data(), nullptr, nullptr, 3, 1, 2, 0), page::kCropNoRectangle);
}

TEST(PageCropping, Pages) {
    TestFolders folders;
    LogCapture log;
    // A body from column 118 whose foot starts at column 120, and a one-row rule at its top
    // that the row bands see and the 16-row probes do not: the left probes give -1, 120 and
    // 118 and the page is cut at 118.
    const std::vector<Block> probed = {
        {118, 950, 116, 1200, 200}, {120, 950, 100, 115, 200}, {100, 960, 1300, 1300, 200}};
    struct Case {
        const char* name;
        int width, height;
        std::vector<Block> document;
        DocumentRectangle preset;
        uint32_t side;
        int result;
        DocumentRectangle expected;
        int32_t phase;
        const char* logged;
    } cases[] = {
        // 901 columns trim to 52..947, 1201 rows to 101..1300; (1400 - 101) mod 3 = 0: phase 1.
        {"front",
         1024,
         1400,
         {{50, 950, 100, 1300, 200}},
         {},
         1,
         0,
         {52, 1300, 947, 101},
         1,
         "ImageCroppingPage: Top 1300 (Avg 180)"},
        // The rear's background is at the bottom; 101 mod 3 = 2: phase 2.
        {"rear",
         1024,
         1400,
         {{50, 950, 100, 1300, 200}},
         {},
         0,
         0,
         {52, 1300, 947, 101},
         2,
         "ImageCroppingPage: Bottom 100 (Avg 180)"},
        {"probes",
         1024,
         1400,
         probed,
         {},
         1,
         0,
         {119, 1300, 950, 101},
         1,
         "ImageCroppingPage: Left borders: -1, 120, 118"},
        {"threshold",
         1024,
         1400,
         {{0, 1023, 100, 1300, 200}},
         {},
         1,
         0,
         {4, 1300, 1019, 101},
         1,
         "ImageCroppingPage: BGD 20, FGD  200, TH 80"},
        {"no contrast",
         1024,
         1400,
         {},
         {},
         1,
         page::kCropEdgeMissing,
         {0, 1400, 1024, 0},
         0,
         "ImageCroppingPage: Top not found"},
        {"narrow", 127, 1400, {{10, 100, 100, 1300, 200}}, {}, 1, page::kCropNoImage, {}, 0, "image too small"},
        {"low", 1024, 127, {{10, 1000, 10, 100, 200}}, {}, 1, page::kCropNoImage, {}, 0, "image too small"},
    };
    for (const Case& c : cases) {
        log.Clear();
        const auto image = Scene(c.width, c.height, 20, c.document);
        DocumentRectangle rect = c.preset;
        int32_t phase = -1;
        EXPECT_EQ(page::ImageCroppingPage(image.data(), &rect, &phase, page::kThreeComponents, c.side, 0, {}), c.result)
            << c.name;
        EXPECT_TRUE(Same(rect, c.expected)) << c.name << ": " << Text(rect);
        if (c.result == page::kCropFound) {
            EXPECT_EQ(phase, c.phase) << c.name;
        }
        EXPECT_FALSE(log.Matching(c.logged).empty()) << c.name << ": " << c.logged;
    }
}

}  // namespace
}  // namespace sorvel::test
