// Pitch analysis.
#include "PitchAnalyser.h"

#include <algorithm>

#include "Components.h"

namespace varnek {

PitchAnalyser::PitchAnalyser(const cv::Mat& image, int charWidth)
    : profile_(ColumnProfile(image)), max_level_(image.rows / 2), end_(image.cols), char_width_(charWidth) {}

bool PitchAnalyser::FindCuts() {
    for (int level = 0; level < max_level_; ++level) {
        FindGaps(level);
        if (SelectGaps()) return true;
    }
    return false;
}

void PitchAnalyser::FindGaps(int level) {
    gaps_.clear();
    const int columns = static_cast<int>(profile_.size());
    first_ = columns;
    end_ = 0;
    for (int x = 0; x < columns; ++x)
        if (profile_[static_cast<size_t>(x)] > level) {
            first_ = std::min(first_, x);
            end_ = x + 1;
        }
    // The last column before `end_` holds ink: every gap opened before it closes.
    int start = -1;
    for (int x = first_; x < end_; ++x) {
        const bool ink = profile_[static_cast<size_t>(x)] > level;
        if (!ink && start < 0) start = x;
        if (ink && start >= 0) {
            gaps_.push_back({start, x, x - start, (start + x) / 2});
            start = -1;
        }
    }
}

bool PitchAnalyser::SelectGaps() {
    if (gaps_.empty()) return false;
    std::sort(gaps_.begin(), gaps_.end(), [](const Gap& a, const Gap& b) { return a.width > b.width; });
    size_t taken = 0;
    while (taken < gaps_.size()) {
        const int width = gaps_[taken].width;
        while (taken < gaps_.size() && gaps_[taken].width == width) ++taken;
        if (PitchCheck(std::vector<Gap>(gaps_.begin(), gaps_.begin() + static_cast<std::ptrdiff_t>(taken))))
            return true;
    }
    return false;
}

bool PitchAnalyser::PitchCheck(std::vector<Gap> selected) {
    std::sort(selected.begin(), selected.end(), [](const Gap& a, const Gap& b) { return a.centre < b.centre; });
    const int lo = char_width_ * 90 / 100, hi = (char_width_ + 2) * 110 / 100;
    std::vector<int> cuts{first_};
    int previous = 0;  // the image's left edge, not the first ink column
    for (const Gap& gap : selected) {
        const int piece = gap.start - previous;
        if (piece < lo) continue;
        if (piece > hi) return false;
        cuts.push_back(gap.start);
        cuts.push_back(gap.end);
        previous = gap.end;
    }
    const int last = end_ - previous;
    if (last < lo || last > hi) return false;
    cuts.push_back(end_);
    cuts_ = std::move(cuts);
    return true;
}

}  // namespace varnek
