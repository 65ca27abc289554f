// CMC-7 reader.
#include "OcrCMC7.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <string>

#include "Binarisation.h"
#include "CharacterDecision.h"
#include "ClassLabels.h"
#include "Components.h"
#include "FontNetworks.h"
#include "PitchAnalyser.h"
#include "cmc7bars/Cmc7Bars.h"

namespace varnek {

namespace {

cmc7bars::BarReading ReadBarsOf(const cv::Mat& region, const CBox& box, double pixelsPerMm) {
    if (region.empty() || region.type() != CV_8UC1) return {};
    return cmc7bars::ReadBarsInBox({region.ptr<uint8_t>(), region.cols, region.rows, region.step}, box.top_left.x,
                                   box.top_left.y, box.bottom_right.x, box.bottom_right.y, pixelsPerMm);
}

// The characters' pitch, millimetres (an eighth of an inch).
constexpr double kPitchMm = 0.125 * 25.4;

// The widest a character's bars stand, millimetres: the bars' span at 10 % over size and the
// widest ink spread.
constexpr double kLongestSpan = 1.1 * cmc7bars::kAxisSpan + 0.32;
// The narrowest: 10 % under size, light print.
constexpr double kShortestSpan = 0.9 * cmc7bars::kAxisSpan + 0.08;

// The text of a row as its boxes are read left to right, and where the bars read surely lie:
// a box within the bars of the character read before it, or a box of rejects within the bars of
// the character read after it, is a piece of that character (its bars broken apart and boxed
// on their own), not a character of its own.
class RowText {
public:
    RowText(std::string& text, double pixelsPerMm)
        : text_(text), slack_(cmc7bars::kBarWidth * pixelsPerMm), narrowest_(kShortestSpan * pixelsPerMm) {}

    bool Covers(const CBox& box) const { return box.bottom_right.x <= covered_ + slack_; }
    // The columns between what was read so far (the bars read surely, a box read as a character
    // otherwise) and `box`, when more than `width` of them lie between. Rejects leave their
    // columns to be read again, which takes them back when bars are read surely there.
    bool GapBefore(const CBox& box, double width, CBox& gap) const {
        const double end = std::max(covered_, passed_);
        if (end < 0 || box.top_left.x - end <= width) return false;
        gap = CBox(static_cast<int>(std::floor(end)) + 1, box.top_left.y, box.top_left.x - 1, box.bottom_right.y);
        return true;
    }
    // The first column of `box` that the bars read so far leave.
    double From(const CBox& box) const { return std::max<double>(box.top_left.x, std::floor(covered_) + 1); }

    void Sure(const cmc7bars::BarReading& bars) {
        // Rejects within these bars, or between them and the bars before where no character fits.
        if (rejectsFrom_ != std::string::npos &&
            (rejectsLeft_ >= bars.left - slack_ || bars.left - covered_ < narrowest_))
            text_.erase(rejectsFrom_);
        text_ += bars.character;
        covered_ = bars.right;
        rejectsFrom_ = std::string::npos;
    }
    void Character(char character, const CBox& box) {
        text_ += character;
        passed_ = std::max(passed_, static_cast<double>(box.bottom_right.x));
        rejectsFrom_ = std::string::npos;
    }
    // Rejects for what is left of a box from column `left` on.
    void Rejects(size_t count, double left, char reject) {
        if (count == 0) return;
        rejectsFrom_ = text_.size();
        rejectsLeft_ = left;
        text_.append(count, reject);
    }

private:
    std::string& text_;
    double slack_;
    double narrowest_;
    double covered_ = -1;
    double passed_ = -1;
    size_t rejectsFrom_ = std::string::npos;  // where the last box's rejects begin in the text
    double rejectsLeft_ = 0;
};

// The characters of a big box read from their bars one after the other from its left end (or
// from where the bars read before it end), each looked for with its middle within a pitch of
// where the last one ended; what is left once no bars can be read surely is a reject for each
// pitch it spans. Nothing read: the box's rejects.
void BarsAcross(const cv::Mat& region, const CBox& box, double pixelsPerMm, size_t rejects, char reject,
                RowText& text) {
    const double pitch = kPitchMm * pixelsPerMm;
    const double first = text.From(box);
    double from = first;
    while (from <= box.bottom_right.x) {
        CBox next(static_cast<int>(std::lround(from)), box.top_left.y,
                  std::min(box.bottom_right.x, static_cast<int>(std::lround(from + pitch)) - 1), box.bottom_right.y);
        const cmc7bars::BarReading bars = ReadBarsOf(region, next, pixelsPerMm);
        if (!cmc7bars::IsSure(bars) || bars.right < from) break;
        text.Sure(bars);
        from = std::floor(bars.right) + 1;
    }
    if (from == first) return text.Rejects(rejects, from, reject);
    const double left = box.bottom_right.x + 1 - from;
    text.Rejects(static_cast<size_t>(std::max(0L, std::lround(left / pitch))), from, reject);
}

// The character of a box from its bars and the network's decision `network` (a character or
// `reject`).
char Combined(const cmc7bars::BarReading& bars, char network, char reject) {
    if (cmc7bars::IsSure(bars)) return bars.character;
    return network != reject && bars.character == network ? network : reject;
}

}  // namespace

COcrCMC7::COcrCMC7() {
    net_300 = std::make_unique<CVarnekCMC7>();
    net_200 = std::make_unique<CVarnekCMC7>();
    dpi_code = 1;
}

bool COcrCMC7::Read(bool upsideDown, int area) {
    if (!PrepareRows(upsideDown, area, RegionBinarisation::AdaptiveCleaned)) return true;
    ExtractWideBoxes(wl);
    ResegmentGaps(wl, true);
    SplitBigBoxes(wl);
    Classify();
    return true;
}

std::vector<Rows> COcrCMC7::RefineRows(std::vector<Rows> rows) { return RefineRowsWith(std::move(rows), 30, 30); }

void COcrCMC7::ResegmentGaps(std::vector<Rows>& rows, bool enlarge) {
    ForEachGap(rows, enlarge, [&](CBoxList& row, const CBox& gap, CBoxList& found) {
        std::sort(found.boxes.begin(), found.boxes.end(), ByLeftAsc);
        if (found.boxes.empty()) return;
        if (found.boxes.size() == 1) {
            const CBox& only = found.boxes.front();
            if (only.Height() >= row.min_height * 50 / 100 && only.Width() >= row.min_width * 50 / 100)
                row.big_boxes.push_back(Shifted(only, gap.top_left));
            return;
        }
        // Pieces closer than a quarter of the mean width make one box.
        const auto keep = [&](const CBox& box) {
            if (box.Height() >= row.min_height * 80 / 100 && box.Width() >= row.min_width * 80 / 100)
                row.big_boxes.push_back(Shifted(box, gap.top_left));
        };
        CBox current = found.boxes.front();
        for (size_t k = 1; k < found.boxes.size(); ++k) {
            const CBox& next = found.boxes[k];
            if (next.top_left.x - current.bottom_right.x < row.mean_width * 25 / 100) {
                current = CBox::Union(current, next);
            } else {
                keep(current);
                current = next;
            }
        }
        keep(current);
    });
}

void COcrCMC7::SplitBigBoxes(std::vector<Rows>& rows) {
    // The grey image thresholded once more, turned as the read turned it; only its regions.
    cv::Mat turned;
    if (flipped_ && !input_image.empty()) cv::flip(input_image, turned, -1);
    const cv::Mat& grey = flipped_ ? turned : input_image;
    for (size_t i = 0; i < RegionCount(rows); ++i) {
        CBox regionBox = roi_list.boxes[i];
        cv::Mat region = ClippedView(grey, regionBox).clone();
        SauvolaThreshold(region, kReadWindow, 0.4, kReadR);
        for (CBoxList& row : rows[i]) {
            row.ch_boxes = row.big_boxes;
            row.big_boxes.clear();
            for (CBox big : row.ch_boxes) {
                // Columns with at most one ink pixel are trimmed off both ends.
                const std::vector<int> profile = ColumnProfile(ClippedView(region, big));
                const int origin = big.top_left.x;
                const auto inkAt = [&](int x) {
                    const int at = x - origin;
                    return at >= 0 && static_cast<size_t>(at) < profile.size() ? profile[static_cast<size_t>(at)] : 0;
                };
                while (big.top_left.x < big.bottom_right.x && inkAt(big.top_left.x) <= 1) ++big.top_left.x;
                while (big.bottom_right.x > big.top_left.x && inkAt(big.bottom_right.x) <= 1) --big.bottom_right.x;
                // Ink in one column at most is no character (and a box of one column would be
                // clipped to the region's corner).
                if (big.top_left.x == big.bottom_right.x) continue;
                const double width = big.Width(), pitch = row.min_gap + row.mean_width;
                const int count =
                    pitch > 0 ? static_cast<int>(std::floor((width + 2.0 * row.min_gap) / pitch + 0.5)) : 0;
                if (count == 1 && width < 1.2 * row.max_width) {
                    big.is_single = true;
                    row.boxes.push_back(big);
                    continue;
                }
                std::vector<CBox> list{big};
                std::vector<CBox> characters = SplitIntoCharacters(list, count, static_cast<int>(row.mean_width),
                                                                   row.max_width, row.min_gap, region);
                row.boxes.insert(row.boxes.end(), characters.begin(), characters.end());
                row.big_boxes.insert(row.big_boxes.end(), list.begin(), list.end());
            }
        }
    }
}

std::vector<CBox> COcrCMC7::SplitIntoCharacters(std::vector<CBox>& bigBoxes, int, int minWidth, int, int,
                                                cv::Mat region) {
    std::vector<CBox> result, unsplit;
    for (CBox& big : bigBoxes) {
        PitchAnalyser analyser(ClippedView(region, big), minWidth);
        if (!analyser.FindCuts()) {
            unsplit.push_back(big);
            continue;
        }
        const std::vector<int> cuts = analyser.Cuts();
        for (size_t k = 0; k + 1 < cuts.size(); k += 2)
            result.emplace_back(cuts[k] + big.top_left.x, big.top_left.y, cuts[k + 1] + big.top_left.x,
                                big.bottom_right.y);
    }
    bigBoxes = std::move(unsplit);
    return result;
}

void COcrCMC7::Classify() {
    int size = 0;
    CVarnek* network = SelectNetwork(dpi_code, size);
    if (!network) return;
    const std::string_view labels = ClassLabels(kFontCMC7, size);
    const double pixelsPerMm = PixelsPerMm();
    const double pitch = kPitchMm * pixelsPerMm;
    // The bars are read on the grey image as the read turned it: the clean-up may take a bar's
    // short piece away.
    cv::Mat turned;
    if (flipped_ && !input_image.empty()) cv::flip(input_image, turned, -1);
    const cv::Mat& grey = flipped_ ? turned : input_image;
    for (size_t r = 0; r < RegionCount(wl); ++r) {
        const cv::Mat region = Region(r);
        CBox regionBox = roi_list.boxes[r];
        const cv::Mat greyRegion = ClippedView(grey, regionBox);
        std::string text;
        for (CBoxList& row : wl[r]) {
            const double meanWidth = MeanWidth(row.boxes);
            for (CBox& big : row.big_boxes) {
                big.is_big = true;
                row.boxes.push_back(big);
            }
            std::sort(row.boxes.begin(), row.boxes.end(), ByLeftAsc);
            // Every box writes; bars that none of them holds are added as big boxes.
            AddUnreadInk(r, row, std::vector<bool>(row.boxes.size(), true), 0.4 * MeanHeight(row.boxes),
                         0.25 * meanWidth);
            std::stable_sort(row.boxes.begin(), row.boxes.end(), ByLeftAsc);
            RowText read(text, pixelsPerMm);
            for (size_t k = 0; k < row.boxes.size(); ++k) {
                const CBox& box = row.boxes[k];
                // A character's width of paper or more between the bars read and this box: the
                // bars of a character that the binarisation left in pieces too small to box may
                // stand there, and are read (an empty position reads nothing).
                if (CBox between; read.GapBefore(box, pitch, between))
                    BarsAcross(greyRegion, between, pixelsPerMm, 0, reject_char, read);
                if (read.Covers(box)) continue;
                const int gap = k == 0 ? 1000 : box.top_left.x - row.boxes[k - 1].bottom_right.x;
                const bool isolated = k > 0 && gap > 1.2 * meanWidth;
                if (box.is_big) {
                    BarsAcross(greyRegion, box, pixelsPerMm, BigBoxRejects(row, box), reject_char, read);
                    continue;
                }
                CBox canvasBox = box;  // the canvas shrinks and clips its box; the bars take the box found
                const char shape =
                    PredictCharacter(r, region, canvasBox, *network, size)
                        ? DecideCMC7(network->GetProbabilities(), network->GetLogits(), labels, isolated, reject_char)
                        : reject_char;
                cmc7bars::BarReading bars = ReadBarsOf(greyRegion, box, pixelsPerMm);
                // A character cut in two boxes has its bars' middle between them.
                if (!cmc7bars::IsSure(bars) && k + 1 < row.boxes.size()) {
                    const CBox joined = CBox::Union(box, row.boxes[k + 1]);
                    if (joined.Width() <= kLongestSpan * pixelsPerMm) {
                        const cmc7bars::BarReading both = ReadBarsOf(greyRegion, joined, pixelsPerMm);
                        if (cmc7bars::IsSure(both)) bars = both;
                    }
                }
                const char character = Combined(bars, shape, reject_char);
                if (cmc7bars::IsSure(bars)) read.Sure(bars);
                else if (character == reject_char) read.Rejects(1, box.top_left.x, reject_char);
                else read.Character(character, box);
            }
        }
        texts.push_back(std::move(text));
    }
}

}  // namespace varnek
