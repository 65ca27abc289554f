// Box list operations: the ratio and size filters, grouping by height, merging rows.
#include "BoxList.h"

#include <algorithm>
#include <iterator>

namespace varnek {

namespace {

void Append(std::vector<CBox>& to, std::vector<CBox>& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void CBoxList::RemoveByRatio(double upper, double lower) {
    std::erase_if(boxes, [&](const CBox& box) {
        const double ratio = box.Width() == 0 ? 0 : static_cast<double>(box.Height()) / box.Width();
        return lower < ratio && ratio < upper;
    });
}

void CBoxList::ClassifyBySize(int minHeight, int minWidth) {
    for (const CBox& box : boxes) {
        if (box.Height() < minHeight || box.Width() < minWidth) small_boxes.push_back(box);
        else ch_boxes.push_back(box);
    }
}

std::vector<CBoxList> CBoxList::GroupByHeight() {
    std::vector<CBoxList> rows;
    std::sort(ch_boxes.begin(), ch_boxes.end(), ByHeightAsc);
    size_t next = 0;
    while (next < ch_boxes.size()) {
        CBoxList row;
        const int h0 = ch_boxes[next].Height();
        row.boxes.push_back(std::move(ch_boxes[next++]));
        while (next < ch_boxes.size() && ch_boxes[next].bottom_right.y - ch_boxes[next].top_left.y < h0 + 3)
            row.boxes.push_back(std::move(ch_boxes[next++]));
        rows.push_back(std::move(row));
    }
    ch_boxes.clear();
    return rows;
}

void CBoxList::Merge(CBoxList other) {
    row_box = CBox::Union(row_box, other.bounds);
    parts.push_back(other.bounds);
    const std::vector<CBox>& theirs = other.boxes;
    min_gap = std::min(min_gap, MinGap(theirs));
    max_gap = std::max(max_gap, MaxGap(theirs));
    min_width = std::min(min_width, MinWidth(theirs));
    max_width = std::max(max_width, MaxWidth(theirs, false));
    min_height = std::min(min_height, MinHeight(theirs));
    max_height = std::max(max_height, MaxHeight(theirs));
    row_height = (row_height + other.row_box.Height()) / 2;
    mean_width = (mean_width + MeanWidth(theirs)) * 0.5;
    mean_gap = (mean_gap + MeanGap(theirs)) * 0.5;
    box_count += other.box_count;
    Append(boxes, other.boxes);
}

void CBoxList::MergeContent(CBoxList other) {
    bounds = CBox::Union(bounds, other.bounds);
    Append(boxes, other.boxes);
    Append(small_boxes, other.small_boxes);
    Append(ch_boxes, other.ch_boxes);
    Append(big_boxes, other.big_boxes);
}

}  // namespace varnek
