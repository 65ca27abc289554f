// Skew of the code-line band: each of the three measures on a band turned by +-2 degrees,
// the correction by minus the measured angle, and the measures' limits.
#include <gtest/gtest.h>

#include <cmath>

#include "GlyptorTestImages.h"
#include "glyptor/GlyptorDeSkew.h"

using glyptor_test::CodelineBand;
using glyptor_test::TestImage;
using glyptor_test::Turned;

namespace {

CGlyptorLogger g_log;

cv::Mat E13bBand() {
    return CodelineBand(codeline::Font::E13B, ":123456789: 0123456789< 1234567890= <0042< :987654321:", 200, 140, 30,
                        100);
}

// The slope of the ink, from the mean ink row of the band's left and right thirds: finer
// than the one-degree steps of the measures.
double InkSlopeDegrees(const cv::Mat& band) {
    const auto meanInkRow = [&](int from, int to, double& column) {
        double rows = 0, columns = 0, count = 0;
        for (int y = 0; y < band.rows; ++y)
            for (int x = from; x < to; ++x)
                if (band.at<uint8_t>(y, x) < 128) {
                    rows += y;
                    columns += x;
                    ++count;
                }
        column = columns / count;
        return rows / count;
    };
    double leftColumn = 0, rightColumn = 0;
    const double left = meanInkRow(0, band.cols / 3, leftColumn);
    const double right = meanInkRow(band.cols * 2 / 3, band.cols, rightColumn);
    return std::atan2(right - left, rightColumn - leftColumn) * 180 / 3.14159265358979;
}

}  // namespace

TEST(GlyptorDeSkew, EachMethodMeasuresATwoDegreeTurnAndTheTurnBackStraightensIt) {
    const cv::Mat band = E13bBand();
    for (int method : {0, 1, 2})
        for (double degrees : {-2.0, 0.0, 2.0}) {
            TestImage tilted(Turned(band, degrees));
            float angle = 99;
            ASSERT_EQ(CGlyptorDeSkew().GetSkew(method, tilted.rec(), &angle, g_log), Glyptor_SUCCESS)
                << method << " " << degrees;
            // Turning the band counter-clockwise on screen makes its line rise to the right:
            // a negative skew.
            EXPECT_LE(std::fabs(angle + degrees), 0.5) << "method " << method << " at " << degrees << ": " << angle;
            TestImage straight(tilted.rec()->height, tilted.rec()->width);
            ASSERT_EQ(CGlyptorDeSkew().DeSkew(tilted.rec(), -angle, straight.rec(), g_log), Glyptor_SUCCESS);
            const double after = InkSlopeDegrees(straight.mat());
            EXPECT_LE(std::fabs(after), 0.6) << "method " << method << " at " << degrees << " corrected: " << after;
        }
}

TEST(GlyptorDeSkew, MeasuresStayWithinTheirRanges) {
    TestImage steep(Turned(E13bBand(), 8));
    float angle = 0;
    ASSERT_EQ(CGlyptorDeSkew().GetSkew(1, steep.rec(), &angle, g_log), Glyptor_SUCCESS);
    EXPECT_LE(std::fabs(angle), 5.0f);
    ASSERT_EQ(CGlyptorDeSkew().GetSkew(2, steep.rec(), &angle, g_log), Glyptor_SUCCESS);
    EXPECT_LE(std::fabs(angle), 4.0f);
    angle = 42;
    EXPECT_EQ(CGlyptorDeSkew().GetSkew(3, steep.rec(), &angle, g_log), Glyptor_SUCCESS);
    EXPECT_EQ(angle, 42) << "an unknown method leaves the angle";
}

TEST(GlyptorDeSkew, BandWithoutStraightEdgesFailsTheHoughMeasure) {
    TestImage blank(140, 600, 230);
    float angle = 7;
    EXPECT_EQ(CGlyptorDeSkew().GetSkew(0, blank.rec(), &angle, g_log), Glyptor_FAILURE);
    EXPECT_EQ(angle, 7) << "no partial angle on failure";
    EXPECT_EQ(CGlyptorDeSkew().GetSkew(0, nullptr, &angle, g_log), Glyptor_FAILURE);
}

TEST(GlyptorDeSkew, HalfTurnMapsTopLeftToBottomRight) {
    TestImage in(6, 9, 255), out(6, 9, 0);
    in.at(0, 0) = 3;
    ASSERT_EQ(CGlyptorDeSkew().DeSkew(in.rec(), 180, out.rec(), g_log), Glyptor_SUCCESS);
    EXPECT_EQ(out.at(5, 8), 3);
    EXPECT_EQ(out.at(0, 0), 255);
    TestImage small(5, 9);
    EXPECT_EQ(CGlyptorDeSkew().DeSkew(in.rec(), 180, small.rec(), g_log), Glyptor_FAILURE);
}
