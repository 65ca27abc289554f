// Box statistics and orders.
#include "BoxStatistics.h"

#include <algorithm>

#include "BoxList.h"

namespace varnek {

namespace {

// The gaps between neighbours after sorting a copy of the boxes by left edge.
std::vector<int> Gaps(const std::vector<CBox>& boxes) {
    std::vector<std::pair<int, int>> spans;  // left, right
    spans.reserve(boxes.size());
    for (const CBox& box : boxes) spans.emplace_back(box.top_left.x, box.bottom_right.x);
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> gaps;
    for (size_t i = 1; i < spans.size(); ++i) gaps.push_back(spans[i].first - spans[i - 1].second);
    return gaps;
}

}  // namespace

int MinLeft(const std::vector<CBox>& boxes) {
    int value = kNoMinimum;
    for (const CBox& box : boxes) value = std::min(value, box.top_left.x);
    return value;
}

int MinTop(const std::vector<CBox>& boxes) {
    int value = kNoMinimum;
    for (const CBox& box : boxes) value = std::min(value, box.top_left.y);
    return value;
}

int MaxRight(const std::vector<CBox>& boxes) {
    int value = 0;
    for (const CBox& box : boxes) value = std::max(value, box.bottom_right.x);
    return value;
}

int MaxBottom(const std::vector<CBox>& boxes) {
    int value = 0;
    for (const CBox& box : boxes) value = std::max(value, box.bottom_right.y);
    return value;
}

int MinWidth(const std::vector<CBox>& boxes) {
    int value = kNoMinimum;
    for (const CBox& box : boxes) value = std::min(value, box.Width());
    return value;
}

int MinHeight(const std::vector<CBox>& boxes) {
    int value = kNoMinimum;
    for (const CBox& box : boxes) value = std::min(value, box.Height());
    return value;
}

int MaxWidth(const std::vector<CBox>& boxes, bool skipBig) {
    int value = 0;
    for (const CBox& box : boxes)
        if (!(skipBig && box.is_big)) value = std::max(value, box.Width());
    return value;
}

int MaxHeight(const std::vector<CBox>& boxes) {
    int value = 0;
    for (const CBox& box : boxes) value = std::max(value, box.Height());
    return value;
}

double MeanWidth(const std::vector<CBox>& boxes) {
    if (boxes.empty()) return 0;
    double sum = 0;
    for (const CBox& box : boxes) sum += box.Width();
    return sum / static_cast<double>(boxes.size());
}

double MeanHeight(const std::vector<CBox>& boxes) {
    if (boxes.empty()) return 0;
    double sum = 0;
    for (const CBox& box : boxes) sum += box.Height();
    return sum / static_cast<double>(boxes.size());
}

int MinGap(const std::vector<CBox>& boxes) {
    if (boxes.size() == 1) return boxes[0].Width() / 2;
    int value = kNoMinGap;
    for (int gap : Gaps(boxes)) value = std::min(value, gap);
    return value;
}

int MaxGap(const std::vector<CBox>& boxes) {
    if (boxes.size() == 1) return boxes[0].Width() / 2;
    int value = 0;
    for (int gap : Gaps(boxes)) value = std::max(value, gap);
    return value;
}

double MeanGap(const std::vector<CBox>& boxes) {
    if (boxes.empty()) return 0;
    if (boxes.size() == 1) return boxes[0].Width();
    double sum = 0;
    for (int gap : Gaps(boxes)) sum += gap;
    return sum / static_cast<double>(boxes.size() - 1);
}

bool ByLeftAsc(const CBox& a, const CBox& b) { return a.top_left.x < b.top_left.x; }

bool ByHeightAsc(const CBox& a, const CBox& b) {
    return a.bottom_right.y - a.top_left.y < b.bottom_right.y - b.top_left.y;
}

bool ByWidthDesc(const CBox& a, const CBox& b) {
    return a.bottom_right.x - a.top_left.x > b.bottom_right.x - b.top_left.x;
}

bool ByBoxCountDesc(const CBoxList& a, const CBoxList& b) { return a.boxes.size() > b.boxes.size(); }

bool ByRowHeightDesc(const CBoxList& a, const CBoxList& b) { return a.row_box.Height() > b.row_box.Height(); }

}  // namespace varnek
