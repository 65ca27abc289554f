// Splitting the big boxes of the rows (wider than one character) into characters: how many
// characters a box holds follows from the row's widths and gaps, and where to cut from
// thresholds on its column profile.
#include <algorithm>

#include "Components.h"
#include "Ocr.h"

namespace varnek {

namespace {

// The characters of a big box `width` pixels wide: gaps (1.2 times the smallest) and
// characters (the mean width) are laid along it in turn; a last character counts when the
// smallest one still fits.
int CountCharacters(int width, int minGap, double meanWidth, int minWidth) {
    if (!((meanWidth > 0 || minGap > 0) && width > 0)) return 0;
    int count = 0;
    double laid = 0;
    bool gapStep = true;
    while (true) {
        const double proposal = gapStep ? laid + 1.2 * minGap : laid + meanWidth;
        if (proposal > width) {
            if (static_cast<long long>(minWidth + laid) <= width) ++count;
            return count;
        }
        laid = proposal;
        if (!gapStep) ++count;
        gapStep = !gapStep;
        if (!(laid < width)) return count;
    }
}

}  // namespace

void COcr::SplitBigBoxes(std::vector<Rows>& rows) {
    for (size_t i = 0; i < RegionCount(rows); ++i) {
        const cv::Mat region = Region(i);
        for (CBoxList& row : rows[i]) {
            row.ch_boxes = row.big_boxes;
            row.big_boxes.clear();
            for (const CBox& big : row.ch_boxes) {
                if (row.min_gap < 0) row.min_gap = 7;
                if (row.mean_width < 0) row.mean_width = 15.0;
                const int count = CountCharacters(big.Width(), row.min_gap, row.mean_width, row.min_width);
                if (count == 1 && 1.2 * row.max_width > big.Width()) {
                    CBox single = big;
                    single.is_single = true;
                    row.boxes.push_back(std::move(single));
                    continue;
                }
                std::vector<CBox> list{big};
                std::vector<CBox> characters =
                    SplitIntoCharacters(list, count, row.min_width, row.max_width, row.min_gap, region);
                row.boxes.insert(row.boxes.end(), characters.begin(), characters.end());
                row.big_boxes.insert(row.big_boxes.end(), list.begin(), list.end());
            }
        }
    }
}

std::vector<CBox> COcr::SplitIntoCharacters(std::vector<CBox>& bigBoxes, int count, int minWidth, int maxWidth,
                                            int minGap, cv::Mat region) {
    std::vector<CBox> result, unsplit;
    for (CBox& big : bigBoxes) {
        const std::vector<int> profile = ColumnProfile(ClippedView(region, big));
        const int limit = big.Height() * 80 / 100;
        std::vector<CBox> best;
        bool accepted = false;
        for (int on = 1; on < limit && !accepted; ++on)
            for (int off = 0; off < on && !accepted; ++off) {
                const std::vector<CBox> candidates =
                    HysteresisSegments(profile, on, off, big.top_left.y, big.bottom_right.y);
                for (const bool skipFirst : {false, true}) {
                    std::vector<CBox> merged = MergeCandidates(candidates, minWidth, maxWidth, minGap, skipFirst);
                    const bool enough = static_cast<int>(merged.size()) >= count;
                    if (merged.size() > best.size() || enough) best = std::move(merged);
                    if (enough) {
                        accepted = true;
                        break;
                    }
                }
            }
        if (best.empty()) {
            unsplit.push_back(big);
            continue;
        }
        for (CBox& piece : best) {
            piece.top_left.x += big.top_left.x;
            piece.bottom_right.x += big.top_left.x;
            result.push_back(std::move(piece));
        }
    }
    bigBoxes = std::move(unsplit);
    return result;
}

std::vector<CBox> COcr::HysteresisSegments(const std::vector<int>& profile, int on, int off, int top, int bottom) {
    std::vector<CBox> runs;
    bool lit = !profile.empty() && profile[0] >= on;
    int start = 0;
    for (size_t x = 0; x < profile.size(); ++x) {
        const bool was = lit;
        lit = lit ? profile[x] > off : profile[x] >= on;
        if (lit && !was) start = static_cast<int>(x);
        if (!lit && was) runs.emplace_back(start, top, static_cast<int>(x) - 1, bottom);
    }
    if (lit) runs.emplace_back(start, top, static_cast<int>(profile.size()) - 1, bottom);
    return runs;
}

std::vector<CBox> COcr::MergeCandidates(std::vector<CBox> candidates, int minWidth, int maxWidth, int minGap,
                                        bool skipFirst) {
    std::vector<CBox> merged;
    const size_t n = candidates.size();
    for (size_t k = skipFirst ? 1 : 0; k < n;) {
        if (k + 2 < n) {
            const CBox three = CBox::Union(CBox::Union(candidates[k], candidates[k + 1]), candidates[k + 2]);
            if (three.Width() >= 0.9 * minWidth && three.Width() < 1.2 * maxWidth) {
                merged.push_back(three);
                k += 3;
                continue;
            }
        }
        if (k + 1 < n) {
            const CBox two = CBox::Union(candidates[k], candidates[k + 1]);
            if (two.Width() >= 1.5 * minWidth && two.Width() < 1.2 * maxWidth) {
                merged.push_back(two);
                k += 2;
                continue;
            }
        }
        if (candidates[k].Width() >= 0.9 * minWidth && candidates[k].Width() < 1.35 * maxWidth)
            merged.push_back(candidates[k]);
        ++k;
    }
    for (size_t i = 1; i < merged.size(); ++i)
        if (merged[i].top_left.x - merged[i - 1].top_left.x < minGap) return {};
    return merged;
}

}  // namespace varnek
