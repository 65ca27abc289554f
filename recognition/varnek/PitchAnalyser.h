// Cuts a box of touching characters at the gaps of its column profile: a threshold on the
// profile rises level by level; at each level the gaps (columns with at most that much ink)
// are taken widest first until every piece between the taken gaps has one character's width.
#pragma once

#include <opencv2/core/mat.hpp>
#include <vector>

namespace varnek {

class PitchAnalyser {
public:
    // `charWidth` is the expected character width w: a piece may be 0.9 w to 1.1 (w + 2) wide.
    PitchAnalyser(const cv::Mat& image, int charWidth);

    // True when a cut was accepted at some level.
    bool FindCuts();
    // [first ink column, g1 start, g1 end, ..., gk end, end]: the characters are the ranges
    // between consecutive pairs.
    std::vector<int> Cuts() const { return cuts_; }

private:
    struct Gap {
        int start, end, width, centre;
    };
    void FindGaps(int level);
    bool SelectGaps();
    bool PitchCheck(std::vector<Gap> selected);

    std::vector<int> profile_;
    std::vector<Gap> gaps_;
    std::vector<int> cuts_;
    int max_level_ = 0;
    int first_ = 0;
    int end_ = 0;
    int char_width_ = 0;
};

}  // namespace varnek
