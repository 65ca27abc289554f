// OCR-B readers.
#include "OcrB.h"

#include <algorithm>

#include "FontNetworks.h"

namespace varnek {

COcrB::COcrB(int fontCode) : font_code_(fontCode) {
    // SetConfigFolder loads only into networks that exist, so both are made here.
    net_300 = std::make_unique<CVarnekOcrB>();
    net_200 = std::make_unique<CVarnekOcrB>();
    dpi_code = 2;
}

// True also when there was no region to read; `texts` is then empty. AbsorbComponents has to
// precede Classify, which mixes the big boxes into the row's own.
bool COcrB::Read(bool upsideDown, int area) {
    if (!PrepareRows(upsideDown, area, RegionBinarisation::Fixed)) return true;
    ResegmentGaps(wl, true);
    SplitBigBoxes(wl);
    AbsorbComponents();
    Classify();
    return true;
}

void COcrB::AbsorbComponents() {
    for (size_t i = 0; i < std::min(box_lists.size(), wl.size()); ++i)
        for (CBoxList& row : wl[i])
            for (const CBox& c : box_lists[i].boxes) {
                if (c.top_left.y < row.row_box.top_left.y || c.bottom_right.y > row.row_box.bottom_right.y) continue;
                // A component may stick out by one column on either side: a box on columns 40 to
                // 60 takes one on 39 to 61. The box grows at once, so later components are
                // measured against the larger box.
                for (CBox& box : row.boxes)
                    if (c.top_left.x > box.top_left.x - 2 && c.bottom_right.x < box.bottom_right.x + 2)
                        box = CBox::Union(box, c);
            }
}

void COcrB::Classify() {
    int size = 0;
    CVarnek* network = SelectNetwork(dpi_code, size);
    if (!network) return;
    const std::string_view labels = ClassLabels(font_code_, size);
    for (size_t r = 0; r < RegionCount(wl); ++r) {
        const cv::Mat region = Region(r);
        std::string text;
        for (CBoxList& row : wl[r]) {
            // The mean below divides by the number of boxes.
            if (row.boxes.empty()) continue;
            // Gaps of at least 1.8 times the row's boxes' mean width less one hold spaces.
            int threshold = 0;
            if (space_setting != 0) {
                int sum = 0;
                for (const CBox& box : row.boxes) sum += box.bottom_right.x - box.top_left.x;
                const int m = sum / static_cast<int>(row.boxes.size());
                // Computed before the big boxes join, so they do not widen it. Boxes 20 wide give
                // m = 19 and a threshold of 15 + 19 = 34.
                threshold = m * 80 / 100 + m;
            }
            for (const CBox& big : row.big_boxes) {
                CBox plain = big;
                // Without the single mark, a narrow big box gets no exemption from the width limit
                // in LargeEnough.
                plain.is_big = plain.is_single = false;
                row.boxes.push_back(std::move(plain));
            }
            std::sort(row.boxes.begin(), row.boxes.end(), ByLeftAsc);
            // A box held in both lists would be written twice. Only neighbours are compared, hence
            // the sort first.
            row.boxes.erase(std::unique(row.boxes.begin(), row.boxes.end(),
                                        [](const CBox& a, const CBox& b) { return a.Equals(b); }),
                            row.boxes.end());
            const double meanWidth = MeanWidth(row.boxes), meanHeight = MeanHeight(row.boxes);
            for (size_t k = 0; k < row.boxes.size(); ++k) {
                CBox& box = row.boxes[k];
                // With means of 30 high and 20 wide, a box must be over 3.6 high and over 10 wide.
                if (!LargeEnough(row.boxes, k, 0.12 * meanHeight, 0.5 * meanWidth)) continue;
                const bool predicted = PredictCharacter(r, region, box, *network, size);
                const Decision decision =
                    predicted ? Decide(network->GetProbabilities(), labels, box.is_single) : Decision(reject_char);
                // A failed prediction writes the reject character; an empty decision writes
                // nothing.
                if (decision) text += *decision;
                if (space_setting == 0 || k + 1 == row.boxes.size()) continue;
                const int gap = row.boxes[k + 1].top_left.x - box.bottom_right.x;
                if (gap < threshold) continue;
                // With a threshold of 34, a gap of 34 gives two spaces and one of 70 three. Boxes
                // one column wide make the threshold 0, which must not divide.
                if (space_setting == 2 && threshold != 0) text.append(static_cast<size_t>(gap / threshold + 1), ' ');
                else if (space_setting == 1) text += ' ';
            }
        }
        // Pushed even when empty, so that texts stay in the order of the regions.
        texts.push_back(std::move(text));
    }
}

// Classify reaches this through the base class; `reject_char` is read at each call, so a new one
// holds from the next character.
Decision COcrBAlpha::Decide(const arma::rowvec& probabilities, std::string_view labels, bool single) const {
    return DecideOcrBAlpha(probabilities, labels, single, reject_char);
}

Decision COcrBNumeric::Decide(const arma::rowvec& probabilities, std::string_view labels, bool single) const {
    return DecideOcrBNumeric(probabilities, labels, single, reject_char);
}

}  // namespace varnek
