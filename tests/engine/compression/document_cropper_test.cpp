// Cropping and deskew on the simulator's cheques: the rectangle against where the document
// lies, a tilted cheque straightened, width and height multiples of 8, rejected results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "compression/DocumentCropper.h"
#include "compression/RegionTurn.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "imaging/Dib.h"
#include "imaging/DibOperations.h"

using namespace compression;

namespace {

struct Side {
    std::vector<BYTE> dib;
    documents::Placement placement;
};

Side ScanCheque(double tiltDegrees, documents::Side side = documents::Side::Front, int mode = 1) {
    auto cheque = documents::MakeCheque(codeline::Font::E13B, 11);
    cheque.tiltDegrees = tiltDegrees;
    const documents::SideSettings settings{200, mode, documents::kTrackFloorMm};
    const auto scan = documents::ScanSide(cheque, side, settings);
    return {documents::NativeScanToDib(scan, side),
            documents::PlaceDocument(cheque, side, documents::TrackFor(settings))};
}

struct Bounds {
    double left, right, bottom, top;
};
Bounds BoundsOf(const documents::Placement& placement) {
    Bounds b{1e9, -1e9, 1e9, -1e9};
    for (const auto& corner : placement.corners) {
        b.left = std::min(b.left, corner.column);
        b.right = std::max(b.right, corner.column);
        b.bottom = std::min(b.bottom, corner.row);
        b.top = std::max(b.top, corner.row);
    }
    return b;
}

SideCropRequest RequestFor(Side& side, int sideFlag = 1, int mode = 1) {
    SideCropRequest request;
    request.native = side.dib.data();
    request.side = sideFlag;
    request.colourMode = mode;
    request.acquisitionDpi = 200;
    request.documentId = 3;
    return request;
}

// The cheque margins move the edges in by about 0.75 mm at the sides and 1.25 mm at the top,
// and the multiple-of-8 trim by up to 4 pixels more.
constexpr double kSideTolerance = 12;

}  // namespace

TEST(DocumentCropper, StraightChequeRectangleMatchesThePlacement) {
    for (auto sideOfCheque : {documents::Side::Front, documents::Side::Rear}) {
        Side side = ScanCheque(0, sideOfCheque);
        const SideCropResult result =
            CropAndDeskewSide(RequestFor(side, sideOfCheque == documents::Side::Front), ExtendedParameters{}, {});
        ASSERT_EQ(result.outcome, SideCropResult::Outcome::Cropped);
        const Bounds expected = BoundsOf(side.placement);
        EXPECT_NEAR(result.rect.left, expected.left, kSideTolerance);
        EXPECT_NEAR(result.rect.right, expected.right, kSideTolerance);
        EXPECT_NEAR(result.rect.top, expected.top, kSideTolerance);
        EXPECT_EQ(result.rect.bottom, 0);  // without the bottom search: the side's bottom offset
        EXPECT_EQ((result.rect.right - result.rect.left + 1) % 8, 0);
        EXPECT_EQ((result.rect.top - result.rect.bottom + 1) % 8, 0);
        imaging::WorkMemory cropped;
        EXPECT_GT(CropDib8(side.dib.data(), cropped, result.rect.left, result.rect.top, result.rect.right,
                           result.rect.bottom),
                  0);
    }
}

TEST(DocumentCropper, BottomSearchFindsTheLiftedEdge) {
    auto cheque = documents::MakeCheque(codeline::Font::E13B, 5);
    cheque.offset.liftMm = 3;
    const documents::SideSettings settings{200, 1, documents::kTrackFloorMm};
    auto dib = documents::NativeScanToDib(documents::ScanSide(cheque, documents::Side::Front, settings),
                                          documents::Side::Front);
    const Bounds expected =
        BoundsOf(documents::PlaceDocument(cheque, documents::Side::Front, documents::TrackFor(settings)));
    CropRect rect;
    EdgeSearch search;
    search.searchBottom = 1;
    ASSERT_EQ(FindDocumentEdges(dib.data(), &rect, nullptr, search, nullptr, {}), kEdgesFound);
    EXPECT_NEAR(rect.bottom, expected.bottom, kSideTolerance);
}

// A row's mean over a column band counts every column of the band: here only its last one is
// bright, from the edge row up, for bands shorter and longer than sixteen columns.
TEST(DocumentCropper, HorizontalEdgeCountsEveryColumnOfItsBand) {
    constexpr int kWidth = 64, kHeight = 80, kEdgeRow = 30, kFirstColumn = 3;
    const std::vector<int32_t> background(kHeight, 0);
    for (const int columns : {5, 16, 20, 37}) {
        SCOPED_TRACE(columns);
        std::vector<BYTE> pixels(size_t(kWidth) * kHeight, 0);
        for (int row = kEdgeRow; row < kHeight; ++row) pixels[size_t(row) * kWidth + kFirstColumn + columns - 1] = 255;
        EXPECT_EQ(FindHorizontalEdge(pixels.data(), kWidth, kHeight, nullptr, background.data(), 0, kHeight - 1,
                                     kFirstColumn, kFirstColumn + columns, 5, 0),
                  kEdgeRow);
    }
}

// A column's mean over a row band counts every row and column: here the columns from the edge
// on are bright, the edge in the first sixteen columns or past them, and the band taller than
// a 16-bit sum of bytes holds.
TEST(DocumentCropper, VerticalEdgeCountsEveryRowAndColumnOfItsBand) {
    constexpr int kWidth = 48, kLastColumn = 40;
    const struct { int rows, edgeColumn; } cases[] = {{5, 10}, {40, 35}, {300, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, edge " << c.edgeColumn);
        std::vector<BYTE> pixels(size_t(kWidth) * size_t(c.rows), 0);
        for (int row = 0; row < c.rows; ++row)
            std::fill_n(pixels.begin() + long(row) * kWidth + c.edgeColumn, kWidth - c.edgeColumn, BYTE(255));
        EXPECT_EQ(FindVerticalEdge(pixels.data(), kWidth, nullptr, 0, c.rows - 1, 0, kLastColumn, 200, 0, 0),
                  c.edgeColumn);
    }
}

TEST(DocumentCropper, TiltedChequeIsStraightened) {
    const struct {
        double tilt;
        documents::Side side;
    } cases[] = {{2.0, documents::Side::Front}, {-1.5, documents::Side::Front}, {2.0, documents::Side::Rear}};
    for (const auto& c : cases) {
        const double tilt = c.tilt;
        SCOPED_TRACE(testing::Message() << tilt << (c.side == documents::Side::Front ? " front" : " rear"));
        Side side = ScanCheque(tilt, c.side);
        const int sideFlag = c.side == documents::Side::Front ? 1 : 0;
        const std::vector<BYTE> scanned = side.dib;
        ExtendedParameters parameters;
        parameters.enableAutoDeskew = 1;
        const SideCropResult result = CropAndDeskewSide(RequestFor(side, sideFlag), parameters, {});
        ASSERT_EQ(result.outcome, SideCropResult::Outcome::Cropped);
        EXPECT_TRUE(result.straightened);
        EXPECT_NEAR(std::fabs(result.skewDegrees), std::fabs(tilt), 0.3);

        // The same rectangle and phase as two searches around a turn of the whole search copy.
        std::vector<BYTE> copy = scanned;
        EdgeSearch first;
        first.side = sideFlag;
        first.measureSkew = first.searchBottom = 1;
        CropRect expected;
        int phase = 0;
        float skew = 0;
        ASSERT_EQ(FindDocumentEdges(copy.data(), &expected, &phase, first, &skew, {}), kEdgesFound);
        const CropRect wholeCopy = WholeImageOf(copy.data());
        ASSERT_EQ(TurnDibRegions(copy.data(), -float(skew * kRadiansPerDegree), {&wholeCopy, 1}), 0);
        EdgeSearch second = first;
        second.measureSkew = 0;
        second.afterDeskew = 1;
        ASSERT_EQ(FindDocumentEdges(copy.data(), &expected, &phase, second, nullptr, {}), kEdgesFound);
        EXPECT_EQ(
            std::tie(result.rect.left, result.rect.top, result.rect.right, result.rect.bottom, result.colourPhase),
            std::tie(expected.left, expected.top, expected.right, expected.bottom, phase));

        // Measured again on the whole scan turned by the measured tilt, the tilt is below the
        // straightening limit.
        std::vector<BYTE> turned = scanned;
        const CropRect whole = WholeImageOf(turned.data());
        ASSERT_EQ(TurnDibRegions(turned.data(), -result.skewRadians, {&whole, 1}), 0);
        std::vector<BYTE> again = turned;
        CropRect rect;
        EdgeSearch search;
        search.measureSkew = search.searchBottom = 1;
        float remaining = 99;
        ASSERT_EQ(FindDocumentEdges(again.data(), &rect, nullptr, search, &remaining, {}), kEdgesFound);
        EXPECT_LE(std::fabs(remaining), kMinimumDeskewDegrees);
        const double width = BoundsOf(ScanCheque(0).placement).right - BoundsOf(ScanCheque(0).placement).left;
        EXPECT_NEAR(result.rect.right - result.rect.left, width, 2 * kSideTolerance);

        // The native image is turned inside the rectangle (all that the crop takes) and left as
        // scanned outside it.
        const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(scanned.data());
        const size_t pixels = imaging::kDibHeaderSize + imaging::PaletteSize(8);
        size_t wrongInside = 0, wrongOutside = 0;
        for (int row = 0; row < header.height; ++row)
            for (int column = 0; column < header.width; ++column) {
                const size_t at = pixels + size_t(row) * header.width + column;
                const bool inside = row >= result.rect.bottom && row <= result.rect.top && column >= result.rect.left &&
                                    column <= result.rect.right;
                if (inside) wrongInside += side.dib[at] != turned[at];
                else wrongOutside += side.dib[at] != scanned[at];
            }
        EXPECT_EQ(wrongInside, 0u);
        EXPECT_EQ(wrongOutside, 0u);
    }
}

// A search told to prepare each part before it reads it finds the same edges in an image
// whose other pixels are all white, and asks only for parts inside the image.
TEST(DocumentCropper, SearchesReadOnlyThePartsTheyPrepare) {
    const struct {
        const char* name;
        double tilt;
        documents::Side side;
        bool bottom, afterTurn;
    } cases[] = {
        {"straight front, bottom searched", 0, documents::Side::Front, true, false},
        {"straight rear", 0, documents::Side::Rear, false, false},
        {"tilted, the search after the turn", 2.0, documents::Side::Front, true, true},
        {"tilted rear, the search after the turn", -2.5, documents::Side::Rear, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int sideFlag = c.side == documents::Side::Front ? 1 : 0;
        std::vector<BYTE> clean = ScanCheque(c.tilt, c.side).dib;
        EdgeSearch search;
        search.side = sideFlag;
        search.searchBottom = c.bottom ? 1 : 0;
        if (c.afterTurn) {  // the search copy as the straightening makes it
            EdgeSearch first = search;
            first.measureSkew = 1;
            CropRect rect;
            float skew = 0;
            ASSERT_EQ(FindDocumentEdges(clean.data(), &rect, nullptr, first, &skew, {}), kEdgesFound);
            const CropRect whole = WholeImageOf(clean.data());
            ASSERT_EQ(TurnDibRegions(clean.data(), -float(skew * kRadiansPerDegree), {&whole, 1}), 0);
            search.afterDeskew = 1;
        }
        const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(clean.data());
        std::vector<BYTE> white = clean;
        std::fill(white.begin() + long(imaging::kGreyDibPixelOffset), white.end(), BYTE(255));
        size_t outside = 0;
        const PrepareArea copyIn = [&](const CropRect& area) {
            if (area.left < 0 || area.bottom < 0 || area.right >= header.width || area.top >= header.height) {
                ++outside;
                return;
            }
            for (int row = area.bottom; row <= area.top; ++row) {
                const size_t at = imaging::kGreyDibPixelOffset + size_t(row) * size_t(header.width) + size_t(area.left);
                std::copy_n(clean.begin() + long(at), area.right - area.left + 1, white.begin() + long(at));
            }
        };
        CropRect expected, rect;
        int expectedPhase = -1, phase = -1;
        ASSERT_EQ(FindDocumentEdges(clean.data(), &expected, &expectedPhase, search, nullptr, {}), kEdgesFound);
        ASSERT_EQ(FindDocumentEdges(white.data(), &rect, &phase, search, nullptr, {}, copyIn), kEdgesFound);
        EXPECT_EQ(std::tie(rect.left, rect.top, rect.right, rect.bottom, phase),
                  std::tie(expected.left, expected.top, expected.right, expected.bottom, expectedPhase));
        EXPECT_EQ(outside, 0u);
    }
}

TEST(DocumentCropper, SmallTiltIsLeftAlone) {
    Side side = ScanCheque(0.3);
    const std::vector<BYTE> before = side.dib;
    ExtendedParameters parameters;
    parameters.enableAutoDeskew = 1;
    const SideCropResult result = CropAndDeskewSide(RequestFor(side), parameters, {});
    ASSERT_EQ(result.outcome, SideCropResult::Outcome::Cropped);
    EXPECT_FALSE(result.straightened);
    EXPECT_EQ(side.dib, before);  // the search darkened only its own copy
}

TEST(DocumentCropper, BlankTrackIsRejectedUnlessErrorsAreIgnored) {
    Side side = ScanCheque(0);
    std::fill(side.dib.begin() + imaging::kGreyDibPixelOffset, side.dib.end(), BYTE(8));
    const SideCropResult rejected = CropAndDeskewSide(RequestFor(side), ExtendedParameters{}, {});
    EXPECT_EQ(rejected.outcome, SideCropResult::Outcome::Rejected);
    EXPECT_EQ(rejected.status, kEdgeNotFound);

    ExtendedParameters ignore;
    ignore.ignoreCropError = 1;
    const SideCropResult whole = CropAndDeskewSide(RequestFor(side), ignore, {});
    EXPECT_EQ(whole.outcome, SideCropResult::Outcome::Cropped);
    const auto header = imaging::ReadDibHeader(side.dib.data());
    EXPECT_GE(whole.rect.right, header.width - 16);  // the whole track, less the cheque margins
    EXPECT_GE(whole.rect.top, header.height - 16);
}

TEST(DocumentCropper, CheckComparesSignedValues) {
    struct Case {
        CropRect rect;
        bool accepted;
    } cases[] = {
        {{10, 400, 500, 0}, true},
        {{500, 400, 10, 0}, false},  // right left of left
        {{10, -50, 500, 0}, false},  // top below bottom
        {{10, 400, 409, 0}, false},  // narrower than the minimum
    };
    for (Case c : cases) EXPECT_EQ(CheckCropResult(0, c.rect, 400, 320, 0, 1000, 800, 0), c.accepted);
    CropRect rect{10, 400, 500, 0};
    EXPECT_FALSE(CheckCropResult(kEdgeNotFound, rect, 400, 320, 0, 1000, 800, 0));
}

TEST(DocumentCropper, FastColourPhaseOfTheCroppedImage) {
    // Mode 2: the cropped image's blue columns are those of cycle 3 at its phase.
    Side side = ScanCheque(0, documents::Side::Front, 2);
    const SideCropResult result = CropAndDeskewSide(RequestFor(side, 1, 2), ExtendedParameters{}, {});
    ASSERT_EQ(result.outcome, SideCropResult::Outcome::Cropped);
    const BYTE* row0 = side.dib.data() + imaging::kGreyDibPixelOffset;
    for (int x = result.rect.left; x < result.rect.left + 8; ++x) {
        const bool blue = ((result.colourPhase + (x - result.rect.left)) & 3) == 3;
        EXPECT_EQ((row0[x] & 1) == 0, blue) << x;
    }
}

TEST(DocumentCropper, EdgeAngleFromThreeGoodPoints) {
    // Two of five points missing: a window of three on a line still gives the tilt.
    const float x[5] = {100, 200, 300, 2147483647.0f, 2147483647.0f};
    const float y[5] = {500, 500 - 100 * std::tan(0.02f), 500 - 200 * std::tan(0.02f), 2147483647.0f, 2147483647.0f};
    float angle = 0;
    ASSERT_EQ(EvaluateEdgeAngle(x, y, 5, 3, &angle, nullptr), 1);
    EXPECT_NEAR(angle, 0.02 * 180 / M_PI, 0.01);
}

TEST(DocumentCropper, DocumentTouchingABorderKeepsItsRectangleInsideTheImage) {
    // A bright card on the dark track at 600 dpi (no cheque margins): wherever it touches the
    // image's border, the rectangle stays inside the image, holds the card up to the trim to
    // whole 8-pixel units, and can be cut.
    constexpr int32_t kW = 2400, kH = 1280;
    struct Case {
        const char* name;
        int32_t left, right, bottom, top;  // the card's first and last column and row
    } cases[] = {
        {"inside", 400, 1999, 0, 1100},       {"right border", 400, kW - 1, 0, 1100},
        {"top border", 400, 1999, 0, kH - 1}, {"right and top borders", 649, kW - 1, 0, kH - 1},
        {"left border", 0, 1999, 0, 1100},    {"left and top borders", 0, 1999, 0, kH - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> dib(imaging::kGreyDibPixelOffset + size_t(kW) * kH, BYTE(10));
        imaging::BitmapInfoHeader header;
        header.width = kW;
        header.height = kH;
        header.bitCount = 8;
        header.imageSize = uint32_t(kW * kH);
        header.xPelsPerMeter = header.yPelsPerMeter = 23622;
        imaging::WriteDibHeader(dib.data(), header);
        imaging::WriteGreyPalette(dib.data() + imaging::kDibHeaderSize);
        for (int32_t row = c.bottom; row <= c.top; ++row)
            std::fill_n(dib.begin() + long(imaging::kGreyDibPixelOffset) + long(row) * kW + c.left,
                        c.right - c.left + 1, BYTE(200));

        EdgeSearch search;
        search.kind = kKindCard;
        CropRect rect;
        ASSERT_EQ(FindDocumentEdges(dib.data(), &rect, nullptr, search, nullptr, {}), kEdgesFound);
        EXPECT_GE(rect.left, 0);
        EXPECT_LT(rect.right, kW);
        EXPECT_GE(rect.bottom, 0);
        EXPECT_LT(rect.top, kH);
        EXPECT_NEAR(rect.left, c.left, 4);
        EXPECT_NEAR(rect.right, c.right, 4);
        EXPECT_NEAR(rect.top, c.top, 4);
        EXPECT_EQ((rect.right - rect.left + 1) % 8, 0);
        EXPECT_EQ((rect.top - rect.bottom + 1) % 8, 0);
        imaging::WorkMemory cropped;
        EXPECT_GT(CropDib8(dib.data(), cropped, rect.left, rect.top, rect.right, rect.bottom), 0);
    }
}

// A family's own search stands in for the framework's: it is handed the document type and the
// device's presets; its rectangle and phase are taken as they are, checked against the minimum
// size, never straightened; a card's rows are the family's, at the side's resolution.
struct FamilySearch {
    static inline int status = 0;
    static inline CropRect rect;
    static inline int groupSize = 0;
    static inline bool front = false;
    static inline uint32_t documentType = 9;
    static inline CropRect presets;
    static int Search(const uint8_t* image, DocumentRectangle* found, int32_t* phase, int group, bool isFront,
                      uint32_t type) {
        EXPECT_NE(image, nullptr);
        groupSize = group;
        front = isFront;
        documentType = type;
        presets = *found;
        *found = rect;
        *phase = 2;
        return status;
    }
};

TEST(DocumentCropper, AFamilySearchReplacesTheSearchAndTheStraightening) {
    const SideCropping cropping{
        .edges = FamilySearch::Search, .cardTopRow = 1268, .cardBottomRow = 628, .nativeDpi = 300};
    struct Case {
        const char* what;
        int status;
        CropRect rect;
        int kind, mode, side;
        uint32_t dpi;
        SideCropResult::Outcome outcome;
        CropRect expected;
        int groupSize;
    } cases[] = {
        {"found", 0, {40, 400, 480, 0}, kKindCheque, 1, 1, 200, SideCropResult::Outcome::Cropped, {40, 400, 480, 0}, 4},
        {"rear, three-byte pixels",
         0,
         {40, 400, 480, 0},
         kKindCheque,
         6,
         0,
         200,
         SideCropResult::Outcome::Cropped,
         {40, 400, 480, 0},
         3},
        {"edge missing",
         kEdgeNotFound,
         {0, 600, 1000, 0},
         kKindCheque,
         1,
         1,
         200,
         SideCropResult::Outcome::Rejected,
         {},
         4},
        {"1.9 inches wide", 0, {40, 400, 420, 0}, kKindCheque, 1, 1, 200, SideCropResult::Outcome::Rejected, {}, 4},
        {"1.5 inches high", 0, {40, 300, 480, 0}, kKindCheque, 1, 1, 200, SideCropResult::Outcome::Rejected, {}, 4},
        {"card at 200 dpi",
         0,
         {40, 900, 680, 0},
         kKindCard,
         1,
         1,
         200,
         SideCropResult::Outcome::Cropped,
         {40, 845, 680, 418},
         4},
        {"card at 300 dpi",
         0,
         {40, 1400, 1000, 0},
         kKindCard,
         1,
         1,
         300,
         SideCropResult::Outcome::Cropped,
         {40, 1268, 1000, 628},
         4},
    };
    Side side = ScanCheque(4);
    const std::vector<BYTE> before = side.dib;
    ExtendedParameters parameters;
    parameters.enableAutoDeskew = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilySearch::status = c.status;
        FamilySearch::rect = c.rect;
        SideCropRequest request = RequestFor(side, c.side, c.mode);
        request.kind = c.kind;
        request.acquisitionDpi = c.dpi;
        request.cropping = &cropping;
        request.documentType = uint32_t(c.kind == kKindCard ? 1 : 2);
        request.presets = CropRect{c.side ? 48 : 0, 0, c.side ? 0 : 48, 0};
        const SideCropResult result = CropAndDeskewSide(request, parameters, {});
        EXPECT_EQ(FamilySearch::groupSize, c.groupSize);
        EXPECT_EQ(FamilySearch::front, c.side != 0);
        EXPECT_EQ(FamilySearch::documentType, request.documentType);
        EXPECT_EQ(std::tie(FamilySearch::presets.left, FamilySearch::presets.right),
                  std::tie(request.presets.left, request.presets.right));
        ASSERT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(result.straightened);
        if (c.outcome != SideCropResult::Outcome::Cropped) continue;
        EXPECT_EQ(result.colourPhase, 2);
        EXPECT_EQ(std::tie(result.rect.left, result.rect.top, result.rect.right, result.rect.bottom),
                  std::tie(c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
    }
    EXPECT_EQ(side.dib, before);  // the tilted side is left as scanned
}

// The narrowest document a family keeps is its share of the acquisition resolution: twice it
// unless the family says less (1.75 times: 525 pixels at 300 dpi).
TEST(DocumentCropper, TheNarrowestDocumentKeptIsTheFamilysShareOfTheResolution) {
    struct Case {
        uint32_t hundredths, dpi;
        int32_t width;
        SideCropResult::Outcome outcome;
    } cases[] = {
        {200, 300, 599, SideCropResult::Outcome::Rejected},  {200, 300, 600, SideCropResult::Outcome::Cropped},
        {175, 300, 524, SideCropResult::Outcome::Rejected},  {175, 300, 525, SideCropResult::Outcome::Cropped},
        {175, 600, 1049, SideCropResult::Outcome::Rejected}, {175, 600, 1050, SideCropResult::Outcome::Cropped},
    };
    Side side = ScanCheque(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hundredths << " hundredths at " << c.dpi << " dpi, " << c.width);
        const SideCropping cropping{.edges = FamilySearch::Search, .minimumWidthHundredths = c.hundredths};
        FamilySearch::status = 0;
        FamilySearch::rect = CropRect{8, 8 + 1000, 8 + c.width, 8};
        SideCropRequest request = RequestFor(side, 1, 1);
        request.acquisitionDpi = c.dpi;
        request.cropping = &cropping;
        EXPECT_EQ(CropAndDeskewSide(request, ExtendedParameters{}, {}).outcome, c.outcome);
    }
}
