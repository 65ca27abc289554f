// The native layouts of a side: which light each image column carries per colour mode and
// side, the phase marks, the lines as sent and their geometry, and the engine's own image
// library reading the colour phase and the channels back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "imaging/ColourConversions.h"
#include "imaging/Dib.h"
#include "imaging/DibOperations.h"
#include "imaging/DocumentBounds.h"
#include "imaging/FastColour.h"

namespace {

using namespace documents;

// Letters for the lights in the tables below.
const std::map<char, Channel> kLights = {{'R', Channel::Red},      {'G', Channel::Green},       {'B', Channel::Blue},
                                         {'I', Channel::Infrared}, {'U', Channel::Ultraviolet}, {'W', Channel::White}};
// A picture sample that tells its light and column apart, and rows 1 and 2 apart.
uint8_t Sample(Channel light, uint32_t column, uint32_t row) {
    return static_cast<uint8_t>(10 + 30 * static_cast<int>(light) + column + (row % 2) * 13);
}

struct LayoutCase {
    int mode;
    const char* front;  // the light of image columns 0 to 11
    const char* rear;
    char marked;  // the light whose columns have bit 0 of row 0 clear; 0 for none
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << "colour mode " << c.mode; }

const LayoutCase kLayouts[] = {
    {0, "WWWWWWWWWWWW", "WWWWWWWWWWWW", 0},    {1, "WWWWWWWWWWWW", "WWWWWWWWWWWW", 0},
    {2, "RGBGRGBGRGBG", "GRGBGRGBGRGB", 'B'},  {3, "WRWRWRWRWRWR", "RWRWRWRWRWRW", 'W'},
    {4, "WGWGWGWGWGWG", "GWGWGWGWGWGW", 'W'},  {5, "WBWBWBWBWBWB", "BWBWBWBWBWBW", 'W'},
    {6, "BGRBGRBGRBGR", "RGBRGBRGBRGB", 'B'},  {7, "IIIIIIIIIIII", "IIIIIIIIIIII", 0},
    {8, "IWWIWWIWWIWW", "WWIWWIWWIWWI", 'I'},  {9, "WIWIWIWIWIWI", "IWIWIWIWIWIW", 'W'},
    {10, "WUWUWUWUWUWU", "UWUWUWUWUWUW", 'W'}, {11, "WWWWWWWWWWWW", "WWWWWWWWWWWW", 0},
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, ImageColumnsCarryTheModesLights) {
    const LayoutCase& c = GetParam();
    constexpr uint32_t kColumns = 12, kRows = 426;  // 100 dpi
    SidePicture picture;
    picture.columns = kColumns;
    picture.rows = kRows;
    for (const auto& [letter, light] : kLights) {
        std::vector<uint8_t>& plane = picture.planes[static_cast<size_t>(light)];
        plane.resize(kColumns * kRows);
        for (uint32_t row = 0; row < kRows; ++row)
            for (uint32_t column = 0; column < kColumns; ++column)
                plane[row * kColumns + column] = Sample(light, column, row);
    }
    for (const Side side : {Side::Front, Side::Rear}) {
        SCOPED_TRACE(side == Side::Front ? "front" : "rear");
        const NativeScan scan = ToNativeScan(picture, side, c.mode, 100);
        EXPECT_EQ(scan.geometry.pixelsPerLine, kRows);
        EXPECT_EQ(scan.geometry.lines, kColumns + 8);
        EXPECT_EQ(scan.geometry.validPixels, kRows);
        EXPECT_EQ(scan.geometry.format, c.mode);
        ASSERT_EQ(scan.lines.size(), size_t{kColumns + 8} * kRows);

        const std::vector<uint8_t> dib = NativeScanToDib(scan, side);
        const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib.data());
        EXPECT_EQ(header.width, int32_t{kColumns});
        EXPECT_EQ(header.height, int32_t{kRows});
        EXPECT_EQ(header.bitCount, 8);
        EXPECT_EQ(header.imageSize, kColumns * kRows);
        EXPECT_EQ(header.xPelsPerMeter, 3937);
        EXPECT_EQ(header.yPelsPerMeter, 3937);
        EXPECT_EQ(std::memcmp(&dib[imaging::kDibHeaderSize + 4 * 200], "\xC8\xC8\xC8\x00", 4), 0);
        const uint8_t* pixels = dib.data() + imaging::kGreyDibPixelOffset;
        const char* lights = side == Side::Front ? c.front : c.rear;
        for (uint32_t column = 0; column < kColumns; ++column) {
            const Channel light = kLights.at(lights[column]);
            for (const uint32_t row : {1u, 2u, kRows - 1})
                EXPECT_EQ(pixels[row * kColumns + column], Sample(light, column, row)) << "column " << column;
            const uint8_t mark = pixels[column];
            EXPECT_EQ(mark | 1, Sample(light, column, 0) | 1);
            if (c.marked) {
                EXPECT_EQ(mark & 1, lights[column] == c.marked ? 0 : 1) << "column " << column;
            }
            // The front's first line is its image's rightmost column.
            const uint32_t line = side == Side::Rear ? column : kColumns - 1 - column;
            EXPECT_EQ(scan.lines[line * kRows + 1], pixels[kColumns + column]) << "line " << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Layouts, ::testing::ValuesIn(kLayouts));

TEST(Layouts, RefuseWhatTheScannerDoesNotHave) {
    const DocumentDescription d = MakeBlankPage(1);
    EXPECT_THROW(ScanSide(d, Side::Front, {150, 1, kTrackFloorMm}), std::invalid_argument);
    EXPECT_THROW(ScanSide(d, Side::Front, {200, 12, kTrackFloorMm}), std::invalid_argument);
    SidePicture grey = RenderSide(d, Side::Front, TrackFor({100, 1, kTrackFloorMm}), {Channel::White});
    EXPECT_THROW(ToNativeScan(grey, Side::Front, 6, 100), std::invalid_argument) << "no colour planes";
    EXPECT_THROW(ToNativeScan(grey, Side::Front, 1, 200), std::invalid_argument) << "rows of another line";
}

// Part of a scanned side: its DIB, the document found by the engine's image library and the
// light of every image column.
struct FoundSide {
    std::vector<uint8_t> dib;
    DocumentRectangle rectangle{};
    int phase = 0;
    std::vector<Channel> lights;
};

FoundSide FindDocument(int mode, Side side) {
    DocumentDescription d = MakeCheque(codeline::Font::E13B, 21);
    FoundSide found;
    const NativeScan scan = ScanSide(d, side, {200, mode, kTrackFloorMm});
    found.dib = NativeScanToDib(scan, side);
    const uint32_t width = scan.ImageLines();
    for (uint32_t column = 0; column < width; ++column)
        found.lights.push_back(ChannelOfLine(mode, side, side == Side::Rear ? column : width - 1 - column));
    EXPECT_EQ(FindDocumentBounds(found.dib.data(), &found.rectangle, &found.phase, 1), 0);
    return found;
}

// The image library reads the fast-colour phase from the marks and carries it over to the
// document's rectangle: its columns then have the colours the phase says.
TEST(EnginePhase, FastColourColumnsHaveThePhasesColours) {
    for (const Side side : {Side::Front, Side::Rear}) {
        const FoundSide found = FindDocument(2, side);
        const Channel byCycle[] = {Channel::Green, Channel::Red, Channel::Green, Channel::Blue};
        for (int32_t column = found.rectangle.left; column <= found.rectangle.right; ++column)
            ASSERT_EQ(found.lights[column],
                      byCycle[imaging::fastcolour::CycleOf(found.phase, uint32_t(column - found.rectangle.left))])
                << (side == Side::Front ? "front" : "rear") << " column " << column;
    }
}

// With the phase found on a two-channel scan, the image library's grey split takes the white
// columns and leaves the other light's to be filled in.
TEST(EnginePhase, TwoChannelGreySplitTakesTheWhiteColumns) {
    for (const int mode : {3, 10}) {
        for (const Side side : {Side::Front, Side::Rear}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (side == Side::Front ? " front" : " rear"));
            const FoundSide found = FindDocument(mode, side);
            const DocumentRectangle& r = found.rectangle;
            imaging::WorkMemory crop, grey;
            ASSERT_GT(CropDib8(found.dib.data(), crop, r.left, r.top, r.right, r.bottom), 0);
            const BYTE* cropped = crop.get();
            ASSERT_GT(SplitTwoChannelEven(cropped, grey, found.phase, 200), 0);
            const BYTE* split = grey.get();
            const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(cropped);
            const uint8_t* in = cropped + imaging::kGreyDibPixelOffset;
            const uint8_t* out = split + imaging::kGreyDibPixelOffset;
            int whiteKept = 0, white = 0, otherKept = 0, other = 0;
            for (int32_t column = 0; column < header.width; ++column) {
                bool kept = true;
                for (int32_t row = header.height / 4; row < header.height * 3 / 4; row += 7)
                    kept = kept && in[row * header.width + column] == out[row * header.width + column];
                const bool isWhite = found.lights[r.left + column] == Channel::White;
                (isWhite ? white : other) += 1;
                (isWhite ? whiteKept : otherKept) += kept;
            }
            EXPECT_EQ(whiteKept, white);
            EXPECT_LT(otherKept, other / 10);
        }
    }
}

}  // namespace
