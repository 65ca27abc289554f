// A page side searched as each engine built from the page-scanner sources searches it (this
// program is built once per engine): the page scanner takes the document level from the quarter
// of the columns away from the side's background at 40 %, its column bands from S/8 and its left
// probes from column 1; the Tavik takes the level from the left half's middle rows at 20 %, its
// bands from S/4 and its left probes from column 0. On both a left probe that finds nothing does
// not count as column 0: the page is cut at the smallest column the others found. Each keeps
// cheques from its own narrowest width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compression/DocumentCropper.h"
#include "page/family/EngineRow.h"
#include "page/family/PageSideSearch.h"
#include "page/images/DocumentTypes.h"
#include "page/images/ImageCropping.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"
#include "support/images/ImageFixtures.h"

namespace sorvel::test {
namespace {

const bool kTavik = std::string(SORVEL_PAGE_SOURCES_ENGINE) == "TkEngine";

// A block of the document: columns x0..x1 and memory rows y0..y1, both ends included.
struct Block {
    int x0, x1, y0, y1;
    BYTE value;
};

std::vector<BYTE> Scene(BYTE background, const std::vector<Block>& blocks) {
    return fixtures::FilledDib(1024, 1400, [&](int x, int y) {
        BYTE v = background;
        for (const Block& b : blocks)
            if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) v = b.value;
        return v;
    });
}

struct Expected {
    int result;
    DocumentRectangle rect;
    const char* logged;  // a line the search logs
};

TEST(PageSearch, EachEngineSearchesAPageWithItsOwnSteps) {
    TestFolders folders;
    LogCapture log;
    // A body from column 118 whose foot starts at column 120, and a one-row rule at its top that
    // the bands see and the 16-row probes do not: the left probes find nothing, 120 and 118.
    const std::vector<Block> probed = {
        {118, 950, 116, 1200, 200}, {120, 950, 100, 115, 200}, {100, 960, 1300, 1300, 200}};
    // The same with a head from column 130 under the rule: the probes find 130, 120 and 118.
    std::vector<Block> allProbed = probed;
    allProbed.push_back({130, 950, 1284, 1299, 200});
    struct Case {
        const char* name;
        BYTE background;
        std::vector<Block> document;
        bool front;
        Expected page, tavik;
    } cases[] = {
        {"probes none, 120, 118",
         20,
         probed,
         true,
         {0, {119, 1300, 950, 101}, "ImageCroppingPage: Left borders: -1, 120, 118"},
         {0, {119, 1300, 950, 101}, "ImageCroppingPage: Left#03 118"}},
        {"probes 130, 120, 118",
         20,
         allProbed,
         true,
         {0, {119, 1300, 950, 101}, "ImageCroppingPage: Left borders: 130, 120, 118"},
         {0, {119, 1300, 950, 101}, "ImageCroppingPage: Left#01 130"}},
        // The rear's level: the page scanner's from its last quarter (background only), the
        // Tavik's from the left half (the document's 100).
        {"rear level",
         15,
         {{0, 600, 100, 1300, 100}},
         false,
         {0, {1, 1300, 600, 101}, "ImageCroppingPage: BGD 15, FGD  15, TH 15"},
         {0, {1, 1300, 600, 101}, "ImageCroppingPage: BGD 15, FGD  100, TH 20"}},
        // A rule at row 1350 over columns 100 to 200 only: the page scanner's first band (from
        // column 128) sees it, the Tavik's (from 256) do not. Rows 100 to 1350 trim to 102..1349.
        {"bands",
         20,
         {{50, 950, 100, 1300, 200}, {100, 200, 1350, 1350, 200}},
         true,
         {0, {52, 1349, 947, 102}, "ImageCroppingPage: Top 1350"},
         {0, {52, 1300, 947, 101}, "ImageCroppingPage: Top 1300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const Expected& want = kTavik ? c.tavik : c.page;
        const auto image = Scene(c.background, c.document);
        DocumentRectangle rect{};
        int32_t phase = -1;
        EXPECT_EQ(page::DetectSideEdges(image.data(), &rect, &phase, 3, c.front, page::kPageDocumentType), want.result);
        EXPECT_EQ(rect.left, want.rect.left);
        EXPECT_EQ(rect.top, want.rect.top);
        EXPECT_EQ(rect.right, want.rect.right);
        EXPECT_EQ(rect.bottom, want.rect.bottom);
        EXPECT_FALSE(log.Matching(want.logged).empty()) << want.logged;
        EXPECT_EQ(log.Matching("borders").empty(), kTavik) << "the borders line";
    }
}

// The narrowest cheque each engine keeps at 300 dpi, by its row: the page scanner's 1.75 times
// the resolution (525 pixels), the Tavik's twice it (600). The side search is a stand-in that
// finds a rectangle of the case's width, so that the cropper's check alone decides.
int32_t foundWidth = 0;
int FoundRectangle(const uint8_t*, DocumentRectangle* rect, int32_t* phase, int, bool, uint32_t) {
    *rect = DocumentRectangle{8, 8 + 1000, 8 + foundWidth, 8};
    *phase = 0;
    return 0;
}

TEST(PageSearch, EachEngineKeepsChequesFromItsOwnNarrowestWidth) {
    TestFolders folders;
    LogCapture log;
    SideCropping cropping = page::Row().family.cropping;
    cropping.edges = FoundRectangle;
    const auto image = Scene(20, {});
    struct Case {
        int32_t width;
        bool kept;
    };
    const std::vector<Case> cases = kTavik ? std::vector<Case>{{599, false}, {600, true}}
                                           : std::vector<Case>{{524, false}, {525, true}, {599, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels");
        foundWidth = c.width;
        compression::SideCropRequest request;
        request.native = const_cast<BYTE*>(image.data());
        request.acquisitionDpi = 300;
        request.cropping = &cropping;
        const compression::SideCropResult result =
            compression::CropAndDeskewSide(request, compression::ExtendedParameters{}, {});
        EXPECT_EQ(result.outcome == compression::SideCropResult::Outcome::Cropped, c.kept);
    }
}

}  // namespace
}  // namespace sorvel::test
