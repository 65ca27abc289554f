// Sauvola thresholding and the morphological clean-up.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Binarisation.h"
#include "Components.h"

namespace varnek {
namespace {

// Columns alternating between two grey levels: over an even window the local mean is their
// mean and the deviation half their difference.
cv::Mat Stripes(int low, int high) {
    cv::Mat image(60, 120, CV_8UC1);
    for (int x = 0; x < image.cols; ++x) image.col(x).setTo(x % 2 ? high : low);
    return image;
}

TEST(SauvolaTest, ThresholdFollowsMeanAndDeviation) {
    struct Case {
        int low, high;
        uint8_t lowBecomes;
    };
    // k = 0.7, R = 128, deviation 64: the threshold is 0.65 times the mean: 78 for the mean
    // 120, 117 for 180, 118.3 for 182 and 118.95 for 183.
    const Case cases[] = {{56, 184, 0}, {116, 244, 0}, {118, 246, 0}, {119, 247, 255}};
    for (const Case& c : cases) {
        cv::Mat image = Stripes(c.low, c.high);
        SauvolaThreshold(image, 40, 0.7, 128);
        EXPECT_EQ(image.at<uint8_t>(30, 60), c.lowBecomes) << c.low;
        EXPECT_EQ(image.at<uint8_t>(30, 61), 255) << c.high;
    }
}

TEST(SauvolaTest, NoDeviationLeavesBackground) {
    for (const int level : {0, 128, 255}) {
        for (const int window : {40, 1, 0}) {
            cv::Mat image(20, 30, CV_8UC1, cv::Scalar(level));
            if (window == 0) image.at<uint8_t>(5, 5) = 0;
            SauvolaThreshold(image, window, 0.7, 128);
            EXPECT_EQ(cv::countNonZero(image), 600) << level << " " << window;
        }
    }
}

TEST(SauvolaTest, RegionViewAloneChanges) {
    cv::Mat image = Stripes(56, 184);
    cv::Mat view = image(cv::Rect(10, 10, 50, 20));
    SauvolaThreshold(view, 40, 0.7, 128);
    EXPECT_EQ(image.at<uint8_t>(15, 20), 0);
    EXPECT_EQ(image.at<uint8_t>(5, 20), 56);
    EXPECT_EQ(image.at<uint8_t>(15, 70), 56);
}

// One ink row pattern, three rows high, in the middle of a background image.
cv::Mat Bars(const std::string& pattern) {
    cv::Mat image(9, static_cast<int>(pattern.size()) + 10, CV_8UC1, cv::Scalar(255));
    for (int y = 3; y < 6; ++y)
        for (size_t x = 0; x < pattern.size(); ++x)
            if (pattern[x] == '#') image.at<uint8_t>(y, static_cast<int>(x) + 5) = 0;
    return image;
}

TEST(MorphCleanTest, ClosesShortGapsThenThins) {
    struct Case {
        const char* pattern;
        std::vector<int> widths;  // of the ink runs that remain, left to right
    };
    const Case cases[] = {
        {"#####", {4}},            // alone: one column narrower
        {"#", {}},                 // a single column vanishes
        {"####...####", {10}},     // a gap of 3 closes
        {"####....####", {3, 3}},  // a gap of 4 stays
        {"##.##", {4}},
    };
    for (const Case& c : cases) {
        cv::Mat image = Bars(c.pattern);
        MorphClean(image);
        std::vector<int> widths;
        for (const varnek::Run& run : RowRuns(image, 4)) widths.push_back(run.last - run.first + 1);
        EXPECT_EQ(widths, c.widths) << c.pattern;
        // Vertically every run loses its top and bottom row.
        EXPECT_TRUE(RowRuns(image, 3).empty()) << c.pattern;
        EXPECT_TRUE(RowRuns(image, 5).empty()) << c.pattern;
    }
}

}  // namespace
}  // namespace varnek
