// The corner and edge tests, streaks, spot noise, focus and the piggyback scores on small
// drawn images.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ArtefactTests.h"
#include "FoldTests.h"
#include "PixelImage.h"
#include "PiggyBackTest.h"

namespace {

using namespace nimbro;

const CIQALogger kSilent;

// A document filling a 200 dpi image, 1200 x 550, with a dark triangle cut off its top-left
// corner (legs `width` along the top, `height` down the left edge).
void CutTopLeft(PixelImage& image, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (x * height + y * width < width * height) image.At(x, y) = 15;
}

decltype(SIQA_Params::corners) CornerMaxima(uint32_t height, uint32_t width) {
    decltype(SIQA_Params::corners) m;
    m.enable = 1;
    m.topLeftHeight = m.topRightHeight = m.bottomLeftHeight = m.bottomRightHeight = height;
    m.topLeftWidth = m.topRightWidth = m.bottomLeftWidth = m.bottomRightWidth = width;
    return m;
}

TEST(IqaFolds, ACutCornerIsMeasuredByTheBoxOfItsDarkArea) {
    const SIQA_Rect whole{0, 0, 1199, 549};
    {
        PixelImage clean(1200, 550, 220);
        decltype(SIQA_Vals::corners) result;
        SIQA_Rect display[4];
        ASSERT_EQ(EvaluateFoldOrTornCorners(clean.record, whole, CornerMaxima(0, 0), result, display, kSilent),
                  IQA_SUCCESS);
        EXPECT_EQ(result.result, IQA_NOT_PRESENT);
        EXPECT_EQ(result.topLeftWidth + result.topLeftHeight + result.bottomRightWidth, 0u);
    }
    // 60 x 40 pixels: 3 x 2 tenths (the mask closes the dark area by a pixel or two).
    for (const auto& [maxHeight, maxWidth, present] : {std::tuple{1u, 2u, IQA_PRESENT}, {2u, 2u, IQA_NOT_PRESENT}}) {
        PixelImage image(1200, 550, 220);
        CutTopLeft(image, 60, 40);
        decltype(SIQA_Vals::corners) result;
        SIQA_Rect display[4];
        ASSERT_EQ(
            EvaluateFoldOrTornCorners(image.record, whole, CornerMaxima(maxHeight, maxWidth), result, display, kSilent),
            IQA_SUCCESS);
        EXPECT_EQ(result.topLeftWidth, 3u);
        EXPECT_EQ(result.topLeftHeight, 2u);
        EXPECT_EQ(result.bottomRightWidth, 0u);
        EXPECT_EQ(result.result, present) << maxHeight << " " << maxWidth;
        EXPECT_EQ(display[0].left, 0);
        EXPECT_NEAR(display[0].right, 61, 2);
        EXPECT_NEAR(display[0].bottom, 41, 2);
    }
    // A band of background around the whole document is no fold.
    PixelImage framed(1200, 550, 15);
    framed.Fill(20, 20, 1180, 530, 220);
    decltype(SIQA_Vals::corners) result;
    SIQA_Rect display[4];
    ASSERT_EQ(EvaluateFoldOrTornCorners(framed.record, whole, CornerMaxima(0, 0), result, display, kSilent),
              IQA_SUCCESS);
    EXPECT_EQ(result.topLeftWidth, 0u);
    EXPECT_EQ(result.topLeftHeight, 0u);
    EXPECT_EQ(result.result, IQA_NOT_PRESENT);
}

TEST(IqaFolds, TilesAreATwentiethOfAnInch) {
    for (const auto& [dpi, side] : {std::pair{100u, 5}, {200u, 10}, {600u, 30}}) {
        PixelImage image(200, 200, 220, dpi);
        image.Fill(0, 0, 3, 3, 0);  // darkens the first tile's mean below 30 only when it is small
        const cv::Mat grey = CopyToOpenCvImage(image.record);
        cv::Mat marker(grey.size(), CV_8UC1, cv::Scalar(0));
        image.Fill(0, 0, static_cast<uint32_t>(side), static_cast<uint32_t>(side), 0);
        const cv::Mat dark = CopyToOpenCvImage(image.record);
        bool found = false;
        MarkDarkTiles(dark, marker, {0, 0, 100, 100}, found, dpi);
        EXPECT_TRUE(found) << dpi;
        EXPECT_EQ(cv::countNonZero(marker), side * side) << dpi;
    }
}

TEST(IqaFolds, TheScanLineFillMeasuresOneFourConnectedComponent) {
    cv::Mat image(50, 60, CV_8UC1, cv::Scalar(255));
    image.at<uint8_t>(10, 10) = 0;
    FillResult one;
    ScanLineFill(image, 128, one, {0, 0, 60, 50}, {10, 10});
    EXPECT_EQ(one.count, 1u);
    EXPECT_EQ(one.widthExtent, 2);
    EXPECT_EQ(one.heightExtent, 2);
    // A U of 0-pixels, filled from one arm; the diagonal neighbour is not 4-connected.
    cv::rectangle(image, {20, 20}, {22, 40}, cv::Scalar(0), cv::FILLED);
    cv::rectangle(image, {30, 20}, {32, 40}, cv::Scalar(0), cv::FILLED);
    cv::rectangle(image, {20, 38}, {32, 40}, cv::Scalar(0), cv::FILLED);
    image.at<uint8_t>(19, 19) = 0;
    FillResult u;
    ScanLineFill(image, 128, u, {0, 0, 60, 50}, {31, 21});
    EXPECT_EQ(u.left, 20);
    EXPECT_EQ(u.top, 20);
    EXPECT_EQ(u.widthExtent, 13);
    EXPECT_EQ(u.heightExtent, 21);
    EXPECT_EQ(u.count, 3u * 21 * 2 + 7u * 3);
    EXPECT_EQ(image.at<uint8_t>(19, 19), 0);
}

TEST(IqaFolds, ATearCountsForAnEdgeOnlyWhenItTouchesThatBorderAlone) {
    const SIQA_Rect whole{0, 0, 1199, 549};
    decltype(SIQA_Params::edges) maxima;
    maxima.topHeight = maxima.bottomHeight = maxima.leftHeight = maxima.rightHeight = 2;
    maxima.topWidth = maxima.bottomWidth = maxima.leftWidth = maxima.rightWidth = 4;
    {
        // A notch 160 x 60 pixels into the top edge: 8 x 3 tenths.
        PixelImage image(1200, 550, 220);
        image.Fill(500, 0, 660, 60, 15);
        decltype(SIQA_Vals::edges) result;
        SIQA_Rect display[4];
        ASSERT_EQ(EvaluateFoldOrTornEdges(image.record, whole, maxima, result, display, kSilent), IQA_SUCCESS);
        EXPECT_EQ(result.topWidth, 8u);
        EXPECT_EQ(result.topHeight, 3u);
        EXPECT_EQ(result.leftWidth + result.bottomWidth + result.rightWidth, 0u);
        EXPECT_EQ(result.result, IQA_PRESENT);
        EXPECT_EQ(display[0].top, 0);
    }
    {
        // The same area at the top-left corner touches two borders: neither edge's.
        PixelImage image(1200, 550, 220);
        image.Fill(0, 0, 160, 60, 15);
        decltype(SIQA_Vals::edges) result;
        SIQA_Rect display[4];
        ASSERT_EQ(EvaluateFoldOrTornEdges(image.record, whole, maxima, result, display, kSilent), IQA_SUCCESS);
        EXPECT_EQ(result.topWidth + result.leftWidth, 0u);
        EXPECT_EQ(result.result, IQA_NOT_PRESENT);
    }
}

TEST(IqaStreaks, BlackRowsOfABitonalImage) {
    // Width 1000 and a threshold of 50 %: 500 black pixels make a streak row.
    const struct {
        uint32_t rows, highest, count, height;
    } cases[] = {{3, 5, 1, 3}, {3, 2, 0, 0}, {3, 0, 0, 0}, {5, 5, 1, 5}};
    for (const auto& c : cases) {
        PixelImage image(1000, 300, 255);
        image.Fill(0, 100, 600, 100 + c.rows, 0);
        uint32_t count = 9, height = 9;
        ASSERT_EQ(CountBlackStreaks(image.record, 500, c.highest, count, height, {0, 0, 999, 299}), IQA_SUCCESS);
        EXPECT_EQ(count, c.count) << c.rows << " rows, highest " << c.highest;
        EXPECT_EQ(height, c.height) << c.rows << " rows, highest " << c.highest;
    }
}

TEST(IqaStreaks, FlatBandsBetweenStepsOfTheRowMeansOfAGreyImage) {
    // ((|200 - 170| x 100) / 255) x 10 = 110 reaches a threshold of 100; 200 to 180 (70) does not.
    const struct {
        uint8_t band;
        bool flat;
        uint32_t count, height;
    } cases[] = {{170, true, 1, 6}, {180, true, 0, 0}, {170, false, 0, 0}};
    for (const auto& c : cases) {
        PixelImage image(400, 200, 200);
        image.Fill(0, 80, 400, 86, c.band);
        if (!c.flat)
            for (uint32_t x = 0; x < 400; x += 2) image.At(x, 80) = 120;  // a step of 50 along the band's first row
        uint32_t count = 9, height = 9;
        ASSERT_EQ(CountGreyStreaks(image.record, 100, 50, count, height, {0, 0, 399, 199}), IQA_SUCCESS);
        EXPECT_EQ(count, c.count) << int{c.band} << " flat " << c.flat;
        EXPECT_EQ(height, c.height) << int{c.band} << " flat " << c.flat;
    }
}

TEST(IqaSpotNoise, SmallBlackComponentsPerSquareInch) {
    // 34 isolated pixels and a 3 x 3 square in 1700 x 800 at 200 dpi: one spot per square inch.
    PixelImage image(1700, 800, 255);
    for (uint32_t i = 0; i < 34; ++i) image.At(100 + 40 * i, 200) = 0;
    image.Fill(100, 400, 103, 403, 0);
    image.Fill(300, 400, 302, 402, 0);  // 2 x 2: a spot
    decltype(SIQA_Vals::spotNoise) result;
    ASSERT_EQ(EvaluateSpotNoise(image.record, 0, result, {50, 50, 1649, 749}, kSilent), IQA_SUCCESS);
    EXPECT_EQ(result.spots, 1u);  // 35 x 40000 / 1360000
    EXPECT_EQ(result.result, IQA_PRESENT);
    EvaluateSpotNoise(image.record, 1, result, {50, 50, 1649, 749}, kSilent);
    EXPECT_EQ(result.result, IQA_NOT_PRESENT);
    // 12 000 spots at 600 dpi: 360 000 x 12 000 overflows 32 bits; 240 per square inch.
    PixelImage fine(6000, 3000, 255, 600);
    for (uint32_t i = 0; i < 12000; ++i) fine.At(10 + (i % 200) * 29, 10 + (i / 200) * 49) = 0;
    EvaluateSpotNoise(fine.record, 0, result, {0, 0, 5999, 2999}, kSilent);
    EXPECT_EQ(result.spots, 240u);
}

TEST(IqaFocus, TheSteepestStepAgainstTheTonalRange) {
    PixelImage uniform(300, 300, 128);
    decltype(SIQA_Vals::focus) result;
    ASSERT_EQ(EvaluateImageOutOfFocus(uniform.record, 1, result, {0, 0, 299, 299}, kSilent), IQA_SUCCESS);
    EXPECT_EQ(result.score, 0u);
    EXPECT_EQ(result.result, IQA_PRESENT);
    // A sharp black-to-white step: S = 230 over a range of 230, per inch at 200 dpi: 200, capped.
    PixelImage sharp(300, 300, 240);
    sharp.Fill(0, 0, 150, 300, 10);
    EvaluateImageOutOfFocus(sharp.record, 46, result, {0, 0, 299, 299}, kSilent);
    EXPECT_EQ(result.score, 100u);
    EXPECT_EQ(result.result, IQA_NOT_PRESENT);
    // The same step spread over 10 pixels: 23 a pixel, 23 / 230 x 200 = 20.
    PixelImage soft(300, 300, 240);
    for (uint32_t x = 0; x < 300; ++x)
        soft.Fill(x, 0, x + 1, 300, static_cast<uint8_t>(x < 145 ? 10 : x >= 155 ? 240 : 10 + 23 * (x - 144)));
    EXPECT_EQ(MaxNeighbourDifference(soft.record, {0, 0, 299, 299}), 23u);
    EvaluateImageOutOfFocus(soft.record, 46, result, {0, 0, 299, 299}, kSilent);
    EXPECT_EQ(result.score, 20u);
    EXPECT_EQ(result.result, IQA_PRESENT);
}

TEST(IqaPiggyBack, TheScoresOfAnglesAndProportions) {
    const struct {
        float ratio;
        uint32_t aspect;
    } ratios[] = {{2.5f, 0}, {1.5f, 100}, {2.0f, 75}, {3.5f, 100}, {2.95f, 50}};
    for (const auto& r : ratios) {
        PiggyBackScores scores;
        PiggyBackAspectScore(scores, {0, 0, static_cast<int32_t>(1000 * r.ratio), 1000});
        EXPECT_EQ(scores.aspect, r.aspect) << r.ratio;
    }
    // Vertical lines from 88.5 to 90 degrees: a spread of 1.5 past 1.2 with one at 90.
    PiggyBackScores scores;
    bool defect = false;
    PiggyBackAngleScores(0, 0, 88.5f, 90, defect, scores);
    EXPECT_TRUE(defect);
    EXPECT_EQ(scores.verticalAngle, 19u);
    // Parallel edges: no defect and the aspect score stands.
    PiggyBackAngleScores(0.5f, 1.0f, 89.5f, 90, defect, scores);
    EXPECT_FALSE(defect);
    EXPECT_EQ(scores.aspect, 9999u);
    PiggyBackAngleScores(0, 6.4f, 90, 90, defect, scores);
    EXPECT_TRUE(defect);
    EXPECT_EQ(scores.horizontalAngle, 100u);
}

TEST(IqaPiggyBack, ALongEdgeInsideTheImageAndTheMaskedCentre) {
    // 200 dpi, 1400 x 700: a dark area whose left edge stands 2.5 in long well inside the image.
    PixelImage image(1400, 700, 230);
    image.Fill(600, 100, 1000, 600, 10);
    decltype(SIQA_Params::piggyback) params;
    params.mode = kPiggyBackWhole;
    decltype(SIQA_Vals::piggyback) result;
    SIQA_Display display;
    ASSERT_EQ(EvaluatePiggyBack(image.record, params, result, display, {0, 0, 1399, 699}, kSilent), IQA_SUCCESS);
    EXPECT_NEAR(result.longLine, 75, 5);
    EXPECT_GE(result.total, 225u);
    EXPECT_EQ(result.result, IQA_PRESENT);
    EXPECT_EQ(display.piggybackTotal, result.total);
    // Masked, the same edge is cleared away.
    params.mode = kPiggyBackMasked;
    ASSERT_EQ(EvaluatePiggyBack(image.record, params, result, display, {0, 0, 1399, 699}, kSilent), IQA_SUCCESS);
    EXPECT_EQ(result.longLine, 0u);
    // An image less than an inch high cannot be masked.
    PixelImage low(1400, 190, 230);
    EXPECT_EQ(EvaluatePiggyBack(low.record, params, result, display, {0, 0, 1399, 189}, kSilent), IQA_FAILURE);
    EXPECT_EQ(result.result, IQA_NOT_EVALUATED);
}

}  // namespace
