// Virtual endorsement: area properties and their checks, placement in the image, and the text
// and bitmaps drawn into it, found by where the ink is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "PrintFixtures.h"
#include "print/VirtualEndorsement.h"

namespace {

using print::CVirtualEndorsement;
using print::EndorsementRectangle;

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

Ink InkOf(const std::vector<uint8_t>& dib, int width, int height, uint8_t below = 128) {
    Ink ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (printtest::GreyAt(dib, x, y) < below) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

TEST(VirtualEndorsementAreas, PropertiesAreCheckedBeforeTheyAreStored) {
    CVirtualEndorsement ve(1);
    struct RectCase {
        EndorsementRectangle r;
        bool valid;
    } rects[] = {
        {{0, 4250, -1500, 625}, true}, {{0, 500, -1500, 625}, false},   {{100, 4250, -1500, 625}, false},
        {{-3000, 4250, 0, 625}, true}, {{-3000, 4250, 10, 625}, false}, {{3000, 2750, 1500, 625}, true},
        {{10, 10, 10, 10}, true},
    };
    for (const RectCase& c : rects) {
        EXPECT_EQ(ve.SetAreaProperty(4, print::kAreaRectangle, &c.r), c.valid) << c.r.left << "," << c.r.top;
    }
    EndorsementRectangle stored{};
    ASSERT_TRUE(ve.GetAreaProperty(4, print::kAreaRectangle, &stored));
    EXPECT_EQ(stored.left, 10);  // the last valid one

    LOGFONTA font = CVirtualEndorsement::DefaultFont();
    EXPECT_TRUE(ve.SetAreaProperty(0, print::kAreaFont, &font));
    LOGFONTA zeroHeight = font;
    zeroHeight.lfHeight = 0;
    LOGFONTA noFace = font;
    noFace.lfFaceName[0] = '\0';
    LOGFONTA turned = font;
    turned.lfEscapement = 900;
    for (const LOGFONTA* bad : {&zeroHeight, &noFace, &turned})
        EXPECT_FALSE(ve.SetAreaProperty(0, print::kAreaFont, bad));

    struct NumberCase {
        uint32_t type;
        int32_t value;
        bool valid;
    } numbers[] = {{print::kAreaUnit, 0, true},     {print::kAreaUnit, 2, false},
                   {print::kAreaFlags, 15, true},   {print::kAreaFlags, 16, false},
                   {print::kAreaRotation, 3, true}, {print::kAreaRotation, 4, false},
                   {print::kAreaColour, -1, true},  {6, 0, false}};
    for (const NumberCase& c : numbers) EXPECT_EQ(ve.SetAreaProperty(1, c.type, &c.value), c.valid) << c.type;
    int32_t out = 0;
    EXPECT_FALSE(ve.SetAreaProperty(8, print::kAreaUnit, &out));
    EXPECT_FALSE(ve.GetAreaProperty(8, print::kAreaUnit, &out));
    EXPECT_FALSE(ve.GetAreaProperty(0, 6, &out));
    EXPECT_FALSE(ve.GetAreaProperty(0, print::kAreaUnit, nullptr));
}

TEST(VirtualEndorsementAreas, DefaultsDataAndCopies) {
    CVirtualEndorsement ve(1);
    EXPECT_EQ(ve.Area(0).rotation, 3);
    EXPECT_EQ(ve.Area(2).rectangle.left, -3000);
    EXPECT_EQ(ve.Area(5).flags, print::kEndorseCentre);
    EXPECT_STREQ(ve.Area(7).font.lfFaceName, "Arial");
    EXPECT_EQ(ve.Area(7).font.lfWeight, 600);

    print::VirtualEndorsementData data{77, 0, "PAID", 0, nullptr};
    EXPECT_TRUE(ve.SetData(1, &data));
    EXPECT_EQ(ve.DocumentId(1), 77u);
    print::VirtualEndorsementData memory{77, 0, "PAID", 1, "x.bmp"};
    EXPECT_FALSE(ve.SetData(1, &memory));
    EXPECT_FALSE(ve.SetData(8, &data));
    EXPECT_FALSE(ve.SetData(1, nullptr));

    const int32_t right = print::kEndorseRight;
    ASSERT_TRUE(ve.SetAreaProperty(1, print::kAreaFlags, &right));
    CVirtualEndorsement copy(2);
    copy = ve;
    EXPECT_EQ(copy.Area(1).flags, right);
    EXPECT_EQ(copy.DocumentId(1), 0u);  // the data slots start empty
}

TEST(VirtualEndorsementPlacement, UnitsAndTheDefaultAreaZero) {
    EXPECT_EQ(CVirtualEndorsement::UnitsToDots(1500, 1, 200), 300);
    EXPECT_EQ(CVirtualEndorsement::UnitsToDots(10, 0, 200), 78);
    EXPECT_EQ(CVirtualEndorsement::UnitsToDots(10, 2, 200), 0);
    // Area 0 on 1700 x 800 at 200 dpi: columns 1398..1699, rows 0..674.
    const print::EndorsementPlacement p = CVirtualEndorsement::Place({0, 850, -300, 125}, 1700, 800, 30);
    EXPECT_EQ(p.x0, 1398);
    EXPECT_EQ(p.x1, 1699);
    EXPECT_EQ(p.y0, 0);
    EXPECT_EQ(p.y1, 674);
    const print::EndorsementPlacement left = CVirtualEndorsement::Place({-600, 850, 0, 125}, 1700, 800, 30);
    EXPECT_EQ(left.x0, 29);
    EXPECT_EQ(left.x1, 599);
    const print::EndorsementPlacement middle = CVirtualEndorsement::Place({600, 550, 300, 125}, 1700, 800, 30);
    EXPECT_EQ(middle.x0, 599);
    EXPECT_EQ(middle.x1, 1399);
    EXPECT_EQ(middle.y0, 249);
}

struct Drawing : ::testing::Test {
    static constexpr int kWidth = 1700, kHeight = 800;
    std::vector<uint8_t> image = printtest::MakeGreyDib(kWidth, kHeight, 255, 200);
    CVirtualEndorsement ve{1};
    void Text(uint32_t area, const char* text) {
        print::VirtualEndorsementData data{1, 0, text, 0, nullptr};
        ASSERT_TRUE(ve.SetData(area, &data));
    }
};

TEST_F(Drawing, TheDefaultFontIs27PixelsHighAt200DpiAndTheInkStaysInItsArea) {
    // Area 1: {3000, 2750, 1500, 625}: columns 599..1399, rows 249..674; one line, centred, upright.
    Text(1, "ENDORSED");
    ASSERT_TRUE(ve.DrawAreaText(image.data(), image.size(), 1));
    const Ink ink = InkOf(image, kWidth, kHeight);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, 599);
    EXPECT_LE(ink.right, 1399);
    EXPECT_GE(ink.top, 249);
    EXPECT_LE(ink.bottom, 249 + 27);               // the first line from the area's top, one cell high
    EXPECT_NEAR(ink.bottom - ink.top + 1, 17, 1);  // capitals of a 27-pixel cell: 0.69 of its 24-pixel character
    EXPECT_NEAR((ink.left + ink.right) / 2, (599 + 1399) / 2, 3);
}

TEST_F(Drawing, RotatedAreasTurnTheText) {
    // Area 0 turns its text by 270 degrees along the right edge: the line runs down the image.
    Text(0, "ENDORSED BY THE BANK");
    ASSERT_TRUE(ve.DrawAreaText(image.data(), image.size(), 0));
    const Ink ink = InkOf(image, kWidth, kHeight);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, 1398);
    EXPECT_LE(ink.bottom, 674);
    EXPECT_GT(ink.bottom - ink.top, 4 * (ink.right - ink.left));
}

TEST_F(Drawing, ColourAndAnAreaWithoutText) {
    const uint32_t grey = 0x00808080;
    ASSERT_TRUE(ve.SetAreaProperty(1, print::kAreaColour, &grey));
    Text(1, "X");
    ASSERT_TRUE(ve.DrawAreaText(image.data(), image.size(), 1));
    const Ink mid = InkOf(image, kWidth, kHeight, 200);
    ASSERT_FALSE(mid.Empty());
    EXPECT_TRUE(InkOf(image, kWidth, kHeight, 100).Empty());      // drawn in grey 128, not black
    EXPECT_TRUE(ve.DrawAreaText(image.data(), image.size(), 3));  // no text: nothing to do
    EXPECT_FALSE(ve.DrawAreaText(image.data(), image.size(), 8));
    EXPECT_FALSE(ve.DrawAreaText(image.data(), 100, 1));  // an image cut short is refused
}

TEST_F(Drawing, ABitmapDarkensWhereItHasInkAndLeavesTheRest) {
    // A 10 x 10 bitmap at 200 dpi, its left half black, in area 1.
    printtest::Pixels half;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) half.push_back({x, y});
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ve_bitmap_" + std::to_string(getpid()) + ".bmp")).string();
    printtest::WriteBmp(path, printtest::MakeMonoDib(10, 10, half, 200));
    print::VirtualEndorsementData data{1, 0, nullptr, 0, path.c_str()};
    ASSERT_TRUE(ve.SetData(1, &data));
    EXPECT_TRUE(ve.DrawAreaBitmap(image.data(), image.size(), 1));
    std::filesystem::remove(path);
    const Ink ink = InkOf(image, kWidth, kHeight);
    EXPECT_EQ(ink.left, 599);
    EXPECT_EQ(ink.right, 603);
    EXPECT_EQ(ink.top, 249);
    EXPECT_EQ(ink.bottom, 258);
    EXPECT_EQ(printtest::GreyAt(image, 604, 250), 255);
    // A missing file or an area without a bitmap draws nothing.
    EXPECT_FALSE(ve.DrawAreaBitmap(image.data(), image.size(), 1));
    EXPECT_FALSE(ve.DrawAreaBitmap(image.data(), image.size(), 2));
}

}  // namespace
