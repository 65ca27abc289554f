// E-13B reader.
#include "OcrE13B.h"

#include <algorithm>

#include "CharacterDecision.h"
#include "ClassLabels.h"
#include "FontNetworks.h"

namespace varnek {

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
            for (size_t k = 0; k < row.boxes.size(); ++k) {
                CBox& box = row.boxes[k];
                if (box.is_big) {
                    // A box that could not be split: a reject for every character it holds.
                    const int pitch = (row.max_width + row.min_width) / 2 + (row.min_gap + row.max_gap) / 2;
                    if (pitch != 0 && box.Width() / pitch > 0)
                        text.append(static_cast<size_t>(box.Width() / pitch), reject_char);
                    continue;
                }
                if (!LargeEnough(row.boxes, k, 0.4 * meanHeight, 0.5 * meanWidth)) continue;
                const bool predicted = PredictCharacter(r, region, box, *network, size);
                const Decision decision = predicted ? DecideE13B(network->GetProbabilities(), network->GetLogits(),
                                                                 labels, box.is_single, reject_char)
                                                    : Decision(reject_char);
                if (decision) text += *decision;
            }
        }
        texts.push_back(std::move(text));
    }
}

}  // namespace varnek
