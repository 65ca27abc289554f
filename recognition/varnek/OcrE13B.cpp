// E-13B reader.
#include "OcrE13B.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "CharacterDecision.h"
#include "ClassLabels.h"
#include "FontNetworks.h"

namespace varnek {

namespace {

// The box shrunk to the ink of its pieces larger than a speck (0.3 mm square at most), so that
// a speck the row's gaps joined to a character does not move the character off the middle of
// the network's canvas. Every E-13B stroke is larger; a box of specks alone stays as it was.
void TrimSpecks(const cv::Mat& region, CBox& box, double pixelsPerMm) {
    CBox clipped = box;
    const cv::Mat view = ClippedView(region, clipped);
    if (view.empty()) return;
    cv::Mat ink = view == 0, labels, stats, centres;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centres, 8);
    const double speck = 0.3 * pixelsPerMm * 0.3 * pixelsPerMm;
    int left = view.cols, top = view.rows, right = -1, bottom = -1;
    for (int c = 1; c < count; ++c) {
        if (stats.at<int>(c, cv::CC_STAT_AREA) <= speck) continue;
        const int x = stats.at<int>(c, cv::CC_STAT_LEFT), y = stats.at<int>(c, cv::CC_STAT_TOP);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + stats.at<int>(c, cv::CC_STAT_WIDTH) - 1);
        bottom = std::max(bottom, y + stats.at<int>(c, cv::CC_STAT_HEIGHT) - 1);
    }
    if (right < 0) return;
    box = CBox(clipped.top_left.x + left, clipped.top_left.y + top, clipped.top_left.x + right,
               clipped.top_left.y + bottom);
}

}  // namespace

COcrE13B::COcrE13B() {
    net_300 = std::make_unique<CVarnekE13B>();
    net_200 = std::make_unique<CVarnekE13B>();
    dpi_code = 1;
}

bool COcrE13B::Read(bool upsideDown, int area) {
    if (!PrepareRows(upsideDown, area, RegionBinarisation::Fixed)) return true;
    ResegmentGaps(wl, false);
    SplitBigBoxes(wl);
    Classify();
    return true;
}

void COcrE13B::Classify() {
    int size = 0;
    CVarnek* network = SelectNetwork(dpi_code, size);
    if (!network) return;
    const std::string_view labels = ClassLabels(kFontE13B, size);
    for (size_t r = 0; r < RegionCount(wl); ++r) {
        const cv::Mat region = Region(r);
        std::string text;
        for (CBoxList& row : wl[r]) {
            for (CBox& big : row.big_boxes) {
                big.is_big = true;
                row.boxes.push_back(big);
            }
            std::sort(row.boxes.begin(), row.boxes.end(), ByLeftAsc);
            const double meanWidth = MeanWidth(row.boxes), meanHeight = MeanHeight(row.boxes);
            // A box writes a character or rejects when it is a big one of character height or
            // large enough to be read; ink that none of those holds is added as big boxes.
            const auto writes = [&](size_t k) {
                return row.boxes[k].is_big ? row.boxes[k].Height() > 0.4 * meanHeight
                                           : LargeEnough(row.boxes, k, 0.4 * meanHeight, 0.5 * meanWidth);
            };
            std::vector<bool> written(row.boxes.size());
            for (size_t k = 0; k < row.boxes.size(); ++k) written[k] = writes(k);
            AddUnreadInk(r, row, written, 0.4 * meanHeight, 0.25 * meanWidth);
            std::stable_sort(row.boxes.begin(), row.boxes.end(), ByLeftAsc);
            for (size_t k = 0; k < row.boxes.size(); ++k) {
                CBox& box = row.boxes[k];
                if (!writes(k)) continue;
                if (box.is_big) {
                    // Ink that could not be split or read: a reject for every character it holds.
                    text.append(BigBoxRejects(row, box), reject_char);
                    continue;
                }
                TrimSpecks(region, box, PixelsPerMm());
                text += PredictCharacter(r, region, box, *network, size)
                            ? DecideE13B(network->GetProbabilities(), network->GetLogits(), labels, reject_char)
                            : reject_char;
            }
        }
        texts.push_back(std::move(text));
    }
}

}  // namespace varnek
