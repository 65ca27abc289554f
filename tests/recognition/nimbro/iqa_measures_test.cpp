// The image-quality tests' measures on small drawn images: units and rounding, the document's
// localisation, size, framing, mismatch and skew, tone and the carbon strip, compressed sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "CompressedSizeTests.h"
#include "GeometryTests.h"
#include "ImageRegions.h"
#include "PixelImage.h"
#include "ToneTests.h"

namespace {

using namespace nimbro;

// Draws grey images with known pixel counts, hands them to the measuring functions and compares
// the answers with figures worked out by hand. Functions take an image through PixelImage's
// record. Fill leaves out its right and bottom ends while an SIQA_Rect includes them, so a fill up
// to 400 matches a right of 399. An image drawn without a resolution counts as 200 dpi, where 20
// pixels make a tenth of an inch. The evaluators write into a struct passed by reference, and
// several cases reuse one, so a call has to overwrite what the previous one left.
const CIQALogger kSilent;

TEST(IqaUnits, TenthsOfAnInchRoundHalfUpAndTheBorderIsAQuarterInch) {
    // The rows sit on both sides of the half: at 200 dpi 30 pixels are 1.5 tenths and give 2,
    // while 29 are 1.45 and give 1. At 300 dpi the step lies between 44 and 45.
    const struct {
        uint32_t pixels, dpi, tenths;
    } lengths[] = {{35, 200, 2}, {30, 200, 2}, {29, 200, 1}, {1700, 200, 85}, {700, 200, 35},
                   {0, 200, 0},  {45, 300, 2}, {44, 300, 1}, {5, 100, 1},     {14, 600, 0}};
    for (const auto& l : lengths) EXPECT_EQ(TenthsOfInch(l.pixels, l.dpi), l.tenths) << l.pixels << " at " << l.dpi;
    for (const auto& [dpi, border] : {std::pair{100u, 25u}, {200u, 50u}, {300u, 75u}, {600u, 150u}})
        EXPECT_EQ(CalculateBorderPixelsToExclude(dpi), border);
    // Halves go up, not away from zero, as floor(x + 0.5) does: -12.5 gives -12, -12.51 gives -13
    // and -0.5 gives 0.
    for (const auto& [x, rounded] : {std::pair{-12.5f, -12}, {-12.51f, -13}, {1.5f, 2}, {0.49f, 0}, {-0.5f, 0}})
        EXPECT_EQ(RoundHalfUp(x), rounded) << x;
}

TEST(IqaUnits, ImagesAreBitonalOnlyWhenEverySampleIsBlackOrWhite) {
    PixelImage image(20, 10, 255);
    image.Fill(0, 0, 5, 5, 0);
    EXPECT_EQ(ClassifyImage(image.record), ImageType::Bitonal);
    // This is the last sample of the last row. A scan that stopped early, or took near-white for
    // white, would still answer Bitonal.
    image.At(19, 9) = 254;
    EXPECT_EQ(ClassifyImage(image.record), ImageType::Grey);
    // The samples stay as they were, so a depth of 24 bits alone is enough for Colour.
    image.record.bitsPerPixel = 24;
    EXPECT_EQ(ClassifyImage(image.record), ImageType::Colour);
}

TEST(IqaLocalisation, BackgroundLinesAtEachSideAreLeftOut) {
    const uint32_t w = 400, h = 200;
    {
        PixelImage image(w, h, 230);
        image.Fill(0, 0, w, 40, 10);
        SIQA_Rect rect;
        ASSERT_EQ(GetLocalizedRect(image.record, rect, kSilent), IQA_SUCCESS);
        // Rows 0 to 39 are background and row 40 is the first one kept. The other sides have
        // nothing to trim and stay on the image's outermost pixels.
        EXPECT_EQ(rect.top, 40);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.right, static_cast<int32_t>(w - 1));
        EXPECT_EQ(rect.bottom, static_cast<int32_t>(h - 1));
    }
    {
        // A row with 1 % of its pixels bright is still background; with 2 % it is not.
        PixelImage image(w, h, 0);
        SIQA_Rect rect;
        // An image that is dark throughout has no line to stop the search from either side. The
        // answer is then the whole image with success, not an empty or inverted rectangle.
        ASSERT_EQ(GetLocalizedRect(image.record, rect, kSilent), IQA_SUCCESS);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, static_cast<int32_t>(w - 1));
        EXPECT_EQ(rect.bottom, static_cast<int32_t>(h - 1));
        // Paper in columns 10 to 369 and rows 20 to 159, which is where w - 31 and h - 41 below
        // come from.
        image.Fill(10, 20, w - 30, h - 40, 200);
        image.Fill(0, 5, 4, 6, 200);    // 4 bright pixels of 400 in row 5
        image.Fill(0, 12, 8, 13, 200);  // 8 in row 12
        ASSERT_EQ(GetLocalizedRect(image.record, rect, kSilent), IQA_SUCCESS);
        EXPECT_EQ(rect.top, 12);
        EXPECT_EQ(rect.left, 10);  // the bright pixels of rows 5 and 12 leave columns 0 to 9 background
        EXPECT_EQ(rect.right, static_cast<int32_t>(w - 31));
        EXPECT_EQ(rect.bottom, static_cast<int32_t>(h - 41));
    }
}

TEST(IqaGeometry, SizeAndFramingInTenthsOfAnInch) {
    PixelImage image(1700, 700, 230);
    decltype(SIQA_Vals::undersize) under;
    // The limits come height first, then width: the height of 35 tenths is under 40. With the
    // order swapped the width of 85 would pass and nothing would be reported.
    EvaluateUndersize(image.record, 40, 0, under, kSilent);
    EXPECT_EQ(under.width, 85u);
    EXPECT_EQ(under.height, 35u);
    EXPECT_EQ(under.result, IQA_PRESENT);
    // Nothing is smaller than 0, so zero minima cannot report an image. For the maxima below, 0 is
    // a real limit, which this image exceeds.
    EvaluateUndersize(image.record, 0, 0, under, kSilent);
    EXPECT_EQ(under.result, IQA_NOT_PRESENT);
    decltype(SIQA_Vals::oversize) over;
    // Again height before width: 35 stays under 100 but 85 exceeds 80. Sizes equal to the limits,
    // as in the next call, still pass.
    EvaluateOverSize(image.record, 100, 80, over, kSilent);
    EXPECT_EQ(over.result, IQA_PRESENT);
    EvaluateOverSize(image.record, 35, 85, over, kSilent);
    EXPECT_EQ(over.result, IQA_NOT_PRESENT);
    EvaluateOverSize(image.record, 0, 0, over, kSilent);
    EXPECT_EQ(over.result, IQA_PRESENT);

    // Margins are the pixels outside this inclusive rectangle: 10 on the left, 20 on top, 1699 -
    // 1669 = 30 on the right and 699 - 659 = 40 at the bottom. In tenths these are 0.5, 1, 1.5 and
    // 2, rounded to 1, 1, 2 and 2, while the display keeps the pixels.
    const SIQA_Rect document{10, 20, 1700 - 31, 700 - 41};
    decltype(SIQA_Vals::framing) framing;
    SIQA_Display display;
    EvaluateFramingError(image.record, document, 2, 1, 1, 2, framing, display, kSilent);
    EXPECT_EQ(framing.left, 1u);
    EXPECT_EQ(framing.top, 1u);
    EXPECT_EQ(framing.right, 2u);
    EXPECT_EQ(framing.bottom, 2u);
    EXPECT_EQ(framing.result, IQA_NOT_PRESENT);
    EXPECT_EQ(display.marginLeft, 10u);
    EXPECT_EQ(display.marginTop, 20u);
    EXPECT_EQ(display.marginRight, 30u);
    EXPECT_EQ(display.marginBottom, 40u);
    // With the first limit down from 2 to 1, one of the two margins of 2 tenths is over its limit.
    // In the call before, margins that just equalled their limits were no error.
    EvaluateFramingError(image.record, document, 1, 1, 1, 2, framing, display, kSilent);
    EXPECT_EQ(framing.result, IQA_PRESENT);
    EvaluateFramingError(image.record, {0, 0, 1699, 699}, 0, 0, 0, 0, framing, display, kSilent);
    EXPECT_EQ(framing.result, IQA_NOT_PRESENT);
}

TEST(IqaGeometry, FrontAndRearAreComparedEachAtItsResolution) {
    PixelImage front(1700, 550, 230), rear(1680, 550, 230);  // 85 and 84 tenths
    decltype(SIQA_Vals::mismatch) result;
    EvaluateFrontRearDimMismatch(front.record, rear.record, 1, 0, result, kSilent);
    EXPECT_EQ(result.widthDifference, 1u);
    EXPECT_EQ(result.heightDifference, 0u);
    EXPECT_EQ(result.result, IQA_NOT_PRESENT);
    // The limit is the largest difference tolerated: 1 allowed the difference of 1 tenth, 0 does
    // not.
    EvaluateFrontRearDimMismatch(front.record, rear.record, 0, 0, result, kSilent);
    EXPECT_EQ(result.result, IQA_PRESENT);
    // Both sides become tenths at their own resolution before they are subtracted: 2550 at 300 dpi
    // and 1700 at 200 dpi give 85, and both heights are 27.5, rounded to 28. Comparing pixels
    // would find 850 columns of difference.
    PixelImage rearAt300(2550, 825, 230, 300);  // the same 85 x 27.5 tenths
    EvaluateFrontRearDimMismatch(front.record, rearAt300.record, 0, 0, result, kSilent);
    EXPECT_EQ(result.widthDifference, 0u);
    EXPECT_EQ(result.heightDifference, 0u);
    EXPECT_EQ(result.result, IQA_NOT_PRESENT);
}

TEST(IqaSkew, ADarkBorderIsLookedForOnEverySide) {
    PixelImage white(300, 100, 230);
    EXPECT_FALSE(HasDarkBorder(white.record));
    // The five top rows 45 % dark on average qualify; 40 % does not.
    PixelImage top(300, 100, 230);
    // 135 of 300 pixels is 45 %. The left columns are dark in just 5 of 100 rows, so the answer
    // has to come from the top side.
    top.Fill(0, 0, 135, 5, 10);
    EXPECT_TRUE(HasDarkBorder(top.record));
    PixelImage forty(300, 100, 230);
    forty.Fill(0, 0, 120, 5, 10);
    EXPECT_FALSE(HasDarkBorder(forty.record));
    PixelImage right(300, 100, 230);
    // The last five columns are dark in 60 of 100 rows, while the top rows have 5 dark pixels of
    // 300, so here the right side decides.
    right.Fill(295, 0, 300, 60, 10);
    EXPECT_TRUE(HasDarkBorder(right.record));
}

TEST(IqaSkew, TheLowerEdgeAgainstTheBackgroundGivesTheAngle) {
    // The bottom 0.7 inch: paper above a dark band whose edge falls 2 degrees to the right.
    for (const double degrees : {2.0, -3.0}) {
        PixelImage image(1000, 300, 230);
        // Rows count downwards, so a positive slope lowers the edge towards the right. At 2
        // degrees it runs from about row 232 to 267, at -3 from about 276 to 223, which stays
        // inside the bottom 140 rows.
        const double slope = std::tan(degrees * 3.14159265358979 / 180);
        for (uint32_t x = 0; x < 1000; ++x) {
            const auto edge = static_cast<uint32_t>(250 + slope * (x - 500.0));
            image.Fill(x, edge, x + 1, 300, 12);
        }
        SIQA_ImageData roi;
        std::vector<uint8_t> pixels;
        FindROI(200, image.record, roi, pixels, kSilent);
        EXPECT_EQ(roi.height, 140u);
        float angle = 0;
        ASSERT_EQ(GetSkew_HoughTransformEdge(roi, angle, kSilent), IQA_SUCCESS);
        // The edge is drawn in whole pixels and so is a staircase, not an exact line; the angle is
        // checked to within a degree.
        EXPECT_NEAR(angle, degrees, 1.0);
    }
    PixelImage plain(1000, 300, 230);
    SIQA_ImageData roi;
    std::vector<uint8_t> pixels;
    // The resolution argument sets the height, 0.7 x 300 = 210 rows, although the image itself
    // counts as 200 dpi.
    FindROI(300, plain.record, roi, pixels, kSilent);
    EXPECT_EQ(roi.height, 210u);
    float angle = 0;
    // Plain paper has no edge to lay a line along. The angle stays 0, as for a level document, so
    // a caller must look at the status to tell the two apart.
    EXPECT_EQ(GetSkew_HoughTransformEdge(roi, angle, kSilent), IQA_FAILURE);
    EXPECT_EQ(angle, 0.0f);
}

TEST(IqaSkew, TheAnglesMagnitudeIsComparedWithBothLimits) {
    // Angles are in degrees, limits and results in tenths. -1.25 becomes -12.5 and rounds up to
    // -12. Its magnitude of 12 is over a limit of 10 whichever sign that limit has, so the second
    // row is reported although its negative limit is -20. A magnitude of 30 passes a limit of 30,
    // and 31 does not.
    const struct {
        float angle;
        int32_t negative, positive;
        int32_t tenths;
        int32_t result;
    } cases[] = {{-1.25f, -10, 20, -12, IQA_PRESENT},     {-1.25f, -20, 10, -12, IQA_PRESENT},
                 {-1.25f, -20, 20, -12, IQA_NOT_PRESENT}, {3.0f, -30, 30, 30, IQA_NOT_PRESENT},
                 {3.05f, -30, 30, 31, IQA_PRESENT},       {0.0f, 0, 0, 0, IQA_NOT_PRESENT}};
    for (const auto& c : cases) {
        decltype(SIQA_Vals::skew) result;
        // The positive limit goes first, the reverse of the table's columns.
        EvaluateSkew(c.positive, c.negative, c.angle, result, kSilent);
        EXPECT_EQ(result.angle, c.tenths) << c.angle;
        EXPECT_EQ(result.result, c.result) << c.angle << " " << c.negative << " " << c.positive;
    }
}

TEST(IqaTone, BlackShareBrightnessAndContrast) {
    // Shares are in thousandths, rounded half up: 1 of 3000 is 0.33 and gives 0, 1 of 2000 is 0.5
    // and gives 1.
    const struct {
        uint32_t pixels, black, share;
    } blacks[] = {{1000, 123, 123}, {3000, 1, 0}, {2000, 1, 1}, {1000, 0, 0}};
    for (const auto& b : blacks) {
        PixelImage image(b.pixels, 1, 255);
        image.Fill(0, 0, b.black, 1, 0);
        EXPECT_EQ(MeasureBitonalBlack(image.record, {0, 0, static_cast<int32_t>(b.pixels) - 1, 0}), b.share);
    }
    PixelImage flat(100, 100, 200);
    uint32_t brightness = 0, contrast = 0;
    // 80 and 20 are percentages. Brightness is the mean of the brightest 80 % and contrast is that
    // mean less the mean of the darkest 20 %, both scaled from 255 to 1000. A flat 200 gives 200 x
    // 1000 / 255 = 784 and no contrast.
    MeasureGreyTone(flat.record, brightness, contrast, 80, 20, {0, 0, 99, 99});
    EXPECT_EQ(brightness, 784u);
    EXPECT_EQ(contrast, 0u);
    // A fifth of the pixels at 20: the darkest fifth is exactly them, the brightest four fifths
    // the rest.
    PixelImage printed(100, 100, 220);
    printed.Fill(0, 0, 100, 20, 20);
    MeasureGreyTone(printed.record, brightness, contrast, 80, 20, {0, 0, 99, 99});
    EXPECT_EQ(brightness, 220u * 1000 / 255);
    EXPECT_EQ(contrast, 200u * 1000 / 255);
    // A mean over no pixels would divide by zero, so an empty histogram has fixed answers, white
    // for the brightest and black for the darkest.
    uint64_t none[256] = {};
    EXPECT_EQ(MeanOfBrightestPixels(0, none), 255u);
    EXPECT_EQ(MeanOfDarkestPixels(0, none), 0u);
}

TEST(IqaTone, TooLightAndTooDarkDecideByTheImagesKind) {
    const struct {
        ImageType type;
        uint32_t black, brightness, contrast;
        bool light, dark;  // with the thresholds below
    } cases[] = {
        {ImageType::Grey, 0, 900, 100, true, false},    // bright and flat
        {ImageType::Grey, 0, 900, 300, false, false},   // bright with contrast
        {ImageType::Grey, 0, 500, 100, false, true},    // dark
        {ImageType::Bitonal, 10, 0, 0, true, false},    // too few black pixels
        {ImageType::Bitonal, 400, 0, 0, false, true},   // too many
        {ImageType::Colour, 0, 640, 240, true, false},  // measured like grey
    };
    for (const auto& c : cases) {
        // The leading 0 holds the place of the result; the measures follow. Grey is too light with
        // brightness over 630 and contrast under 245 together, so 900 with a contrast of 300
        // passes. Bitonal is too light with less than 21 thousandths of black.
        decltype(SIQA_Vals::tooLight) light{0, c.black, c.brightness, c.contrast};
        EvaluateImageTooLight(c.type, 21, 630, 245, light, kSilent);
        EXPECT_EQ(light.result, c.light ? IQA_PRESENT : IQA_NOT_PRESENT) << c.brightness;
        decltype(SIQA_Vals::tooDark) dark{0, c.black, c.brightness};
        // Grey is too dark under a brightness of 550, bitonal over 300 thousandths of black. The
        // first bitonal row has brightness 0 and still is not too dark, so brightness has no say
        // there.
        EvaluateImageTooDark(c.type, 300, 550, dark, kSilent);
        EXPECT_EQ(dark.result, c.dark ? IQA_PRESENT : IQA_NOT_PRESENT) << c.brightness;
    }
    // With every threshold 0 a grey image is neither; a bitonal one is too dark from 1 black.
    decltype(SIQA_Vals::tooLight) light{0, 0, 1000, 0};
    // The comparison is strict: a contrast of 0 is not under 0, so even full brightness is not too
    // light.
    EvaluateImageTooLight(ImageType::Grey, 0, 0, 0, light, kSilent);
    EXPECT_EQ(light.result, IQA_NOT_PRESENT);
    decltype(SIQA_Vals::tooDark) dark{0, 1, 0};
    EvaluateImageTooDark(ImageType::Bitonal, 0, 0, dark, kSilent);
    EXPECT_EQ(dark.result, IQA_PRESENT);
}

TEST(IqaCarbonStrip, ABandAcrossTheMiddleColumnsIsMeasuredInRows) {
    // 200 dpi: the minimum run is 62 rows, the cap 80. A band of n rows gives runs of n - 1.
    const struct {
        uint32_t rows;
        uint32_t minimum;
        uint32_t tenths;
        int32_t result;
    } cases[] = {{71, 1, 4, IQA_PRESENT}, {63, 1, 3, IQA_PRESENT},     {62, 0, 0, IQA_NOT_PRESENT},
                 {71, 4, 4, IQA_PRESENT}, {71, 5, 4, IQA_NOT_PRESENT}, {120, 1, 4, IQA_PRESENT},
                 {63, 0, 3, IQA_PRESENT}};
    for (const auto& c : cases) {
        PixelImage rear(1000, 500, 220);
        rear.Fill(0, 200, 1000, 200 + c.rows, 25);
        decltype(SIQA_Vals::carbon) result;
        SIQA_Rect display;
        ASSERT_EQ(EvaluateCarbonStrip(rear.record, c.minimum, result, display, {0, 0, 999, 499}, kSilent), IQA_SUCCESS);
        EXPECT_EQ(result.height, c.tenths) << c.rows;
        EXPECT_EQ(result.result, c.result) << c.rows << " rows, minimum " << c.minimum;
        if (c.result == IQA_PRESENT) {
            // The cap limits the height alone: for 120 rows the display still ends at row 319, the
            // last of the band.
            EXPECT_EQ(display.bottom, static_cast<int32_t>(200 + c.rows - 1)) << c.rows;
            EXPECT_EQ(display.right, 999);
        }
    }
    // One column of the middle 40 % without a long enough run: nothing, however dark the rest.
    PixelImage rear(1000, 500, 220);
    rear.Fill(0, 200, 1000, 300, 25);
    // Column 500 lies within the middle 40 %, columns 300 to 699, and is turned back to paper over
    // the band's full height.
    rear.Fill(500, 200, 501, 300, 220);
    decltype(SIQA_Vals::carbon) result;
    SIQA_Rect display;
    EvaluateCarbonStrip(rear.record, 0, result, display, {0, 0, 999, 499}, kSilent);
    EXPECT_EQ(result.height, 0u);
    EXPECT_EQ(result.result, IQA_NOT_PRESENT);
    // A band that starts in the first rows is measured without reading above the image.
    PixelImage top(1000, 300, 220);
    top.Fill(0, 0, 1000, 71, 25);
    EvaluateCarbonStrip(top.record, 1, result, display, {0, 0, 999, 299}, kSilent);
    EXPECT_EQ(result.height, 4u);
}

TEST(IqaCompressedSize, TheFormatComesFromTheFirstBytes) {
    // The TIFF heads contain a zero byte, so their length is given; a plain literal would end
    // before it. "BM" shows that two bytes are enough for a BMP, and "II+" that the first two
    // bytes alone do not make a TIFF.
    const struct {
        std::string head;
        uint32_t format;
    } heads[] = {{std::string("II*\0", 4), kFormatTiff},
                 {std::string("MM\0*", 4), kFormatTiff},
                 {"BM", kFormatBmp},
                 {"\xFF\xD8\xFF\xE0", kFormatJpeg},
                 {"\x89PNG\r\n\x1A\n", kFormatUnknown},
                 {"", kFormatUnknown},
                 {"II+", kFormatUnknown}};
    for (const auto& h : heads)
        EXPECT_EQ(ImageFormatOf(reinterpret_cast<const uint8_t*>(h.head.data()), h.head.size()), h.format) << h.head;
}

TEST(IqaCompressedSize, AFilesSizeLessItsFormatsHeader) {
    const std::string path = (std::filesystem::temp_directory_path() / "iqa_size_test.bin").string();
    // The header taken off is 266 bytes for TIFF, 10 for JPEG, 54 for a colour BMP and 1078 for a
    // grey one, 1024 more. With 500 bytes the grey BMP is shorter than that; an unchecked unsigned
    // subtraction would wrap to a huge size, so the call fails and the size stays 0.
    const struct {
        size_t length;
        uint32_t format;
        ImageType type;
        IQA_Status status;
        uint64_t size;
    } cases[] = {{1000, kFormatTiff, ImageType::Bitonal, IQA_SUCCESS, 734},
                 {2000, kFormatBmp, ImageType::Grey, IQA_SUCCESS, 922},
                 {2000, kFormatBmp, ImageType::Colour, IQA_SUCCESS, 1946},
                 {500, kFormatJpeg, ImageType::Grey, IQA_SUCCESS, 490},
                 {500, kFormatBmp, ImageType::Grey, IQA_FAILURE, 0},  // shorter than its header
                 {500, kFormatUnknown, ImageType::Grey, IQA_FAILURE, 0}};
    for (const auto& c : cases) {
        // The temporary stream is flushed and closed at the end of this statement, before the size
        // is asked for. Opening truncates, so a 500 byte case does not keep the 2000 bytes of an
        // earlier one. The content is filler, since the format comes from the argument.
        std::ofstream(path, std::ios::binary) << std::string(c.length, 'x');
        uint64_t size = 0;
        EXPECT_EQ(GetCompressedImageSize(path.c_str(), c.format, c.type, size), c.status) << c.length;
        EXPECT_EQ(size, c.size) << c.length;
    }
    std::filesystem::remove(path);
    uint64_t size = 0;
    EXPECT_EQ(GetCompressedImageSize(path.c_str(), kFormatJpeg, ImageType::Grey, size), IQA_FAILURE);
}

TEST(IqaCompressedSize, EachSideAgainstTheLimitsOfItsKind) {
    // The two structs order their limits differently: after the switch the grey front's minimum is
    // the second limit, 50000, but its maximum is the third, 40000. That is how 48213 bytes can be
    // both too small and too large in the calls below.
    decltype(SIQA_Params::belowMinSize) minima{1, 600, 50000, 700, 1000};
    decltype(SIQA_Params::aboveMaxSize) maxima{1, 90000, 90000, 40000, 150000};
    SIQA_Vals::CompressedSize below, above;
    const SideSize greyFront{48213, ImageType::Grey};
    EvaluateBelowMinCompSz(greyFront, SideSize{}, minima, below, kSilent);
    EXPECT_EQ(below.frontResult, IQA_PRESENT);
    EXPECT_EQ(below.frontSize, 48213u);
    // No rear image: its size is not known and it is not evaluated.
    EXPECT_EQ(below.rearResult, IQA_NOT_EVALUATED);
    EXPECT_EQ(below.rearSize, 0u);
    EvaluateAboveMaxCompSz(greyFront, SideSize{}, maxima, above, kSilent);
    EXPECT_EQ(above.frontResult, IQA_PRESENT);
    // A bitonal front takes the bitonal limits whatever the rear is.
    const SideSize bitonalFront{48213, ImageType::Bitonal}, greyRear{900, ImageType::Grey};
    EvaluateBelowMinCompSz(bitonalFront, greyRear, minima, below, kSilent);
    EXPECT_EQ(below.frontResult, IQA_NOT_PRESENT);
    // 900 bytes are under the grey rear's minimum of 1000, so the rear is judged by its own kind
    // and not by the front's.
    EXPECT_EQ(below.rearResult, IQA_PRESENT);
    EvaluateAboveMaxCompSz(bitonalFront, greyRear, maxima, above, kSilent);
    EXPECT_EQ(above.frontResult, IQA_NOT_PRESENT);
    EXPECT_EQ(above.rearResult, IQA_NOT_PRESENT);
}

}  // namespace
