// Component extraction, the column profile and fragment merging.
#include <gtest/gtest.h>

#include <string>

#include "Components.h"

namespace varnek {
namespace {

// A binary image from text rows: '#' ink (0), anything else background (255).
cv::Mat Picture(const std::vector<std::string>& rows) {
    cv::Mat image(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') image.at<uint8_t>(y, x) = 0;
    return image;
}

std::vector<std::vector<int>> Corners(const CBoxList& list) {
    std::vector<std::vector<int>> corners;
    for (const CBox& b : list.boxes)
        corners.push_back({b.top_left.x, b.top_left.y, b.bottom_right.x, b.bottom_right.y});
    std::sort(corners.begin(), corners.end());
    return corners;
}

TEST(ComponentsTest, ShapesGiveTheirComponents) {
    struct Case {
        const char* name;
        std::vector<std::string> picture;
        std::vector<std::vector<int>> boxes;
    };
    const Case cases[] = {
        {"background", {"....", "...."}, {}},
        {"all ink", {"###", "###"}, {{0, 0, 2, 1}}},
        {"diagonal neighbours", {"#..", ".#.", "..#"}, {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}},
        {"U shape", {"#...#", "#...#", "#####"}, {{0, 0, 4, 2}}},
        {"run to the last column", {"..###", "....."}, {{2, 0, 4, 0}}},
        {"arms joined in the next row", {"#.#..", "#.#..", "#.#.#", "..###"}, {{0, 0, 0, 2}, {2, 0, 4, 3}}},
        // In the last row the first run continues the frame, the second the inner shape and
        // the third touches both: frame and inner shape are one component from that row on.
        {"two shapes joined by the row's third run",
         {"########", "#......#", "#..###.#", "#..#.#.#", "#..#.###"},
         {{0, 0, 7, 4}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Corners(ConnectedComponents(Picture(c.picture))), c.boxes) << c.name;
}

TEST(ComponentsTest, RunsAndProfile) {
    const cv::Mat image = Picture({"#.##.#", "##...#"});
    const std::vector<varnek::Run> runs = RowRuns(image, 0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].first, 2);
    EXPECT_EQ(runs[1].last, 3);
    EXPECT_EQ(runs[2].last, 5);
    EXPECT_EQ(ColumnProfile(image), (std::vector<int>{2, 1, 1, 1, 0, 2}));
}

TEST(ComponentsTest, MergeFragmentsJoinsStackedPartsUnderFiveRowsApart) {
    for (const int gap : {4, 5}) {
        CBoxList list;
        list.boxes = {CBox(10, 0, 14, 9), CBox(11, 9 + gap, 13, 20 + gap)};
        MergeFragments(list);
        EXPECT_EQ(list.boxes.size(), gap < 5 ? 1u : 2u) << gap;
    }
    CBoxList apart;
    apart.boxes = {CBox(0, 0, 4, 9), CBox(20, 0, 24, 9)};
    MergeFragments(apart);
    EXPECT_EQ(apart.boxes.size(), 2u);
}

}  // namespace
}  // namespace varnek
