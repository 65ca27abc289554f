// A list of boxes: the component list of a region, or one text row with its statistics.
#pragma once

#include <vector>

#include "Box.h"
#include "BoxStatistics.h"

namespace varnek {

class CBoxList {
public:
    std::vector<CBox> boxes;
    CBox bounds;   // bounding box of the list's own boxes; grown by MergeContent
    CBox row_box;  // the row's box: `bounds` when the statistics are set up, grown by Merge
    int min_gap = kNoMinGap;
    int max_gap = 0;
    int min_width = kNoMinimum;
    int max_width = 0;
    int min_height = kNoMinimum;
    int max_height = 0;
    double mean_width = 0;
    double mean_gap = 0;
    int row_height = 0;             // averaged when rows merge
    int box_count = 0;              // boxes gathered into the row; summed when rows merge
    std::vector<CBox> small_boxes;  // component list: too small to be characters
    std::vector<CBox> ch_boxes;     // component list: character-sized; row: rescue candidates, then gap regions
    std::vector<CBox> big_boxes;    // row: ink found in the gaps, leftovers of the splitter
    std::vector<CBox> parts;        // the bounds of every row part that went into this row

    CBoxList() = default;
    virtual ~CBoxList() = default;
    CBoxList(const CBoxList&) = default;
    CBoxList& operator=(const CBoxList&) = default;
    CBoxList(CBoxList&&) = default;
    CBoxList& operator=(CBoxList&&) = default;

    // Removes every box whose height / width lies strictly between `lower` and `upper`.
    void RemoveByRatio(double upper, double lower);
    // Copies each box into `small_boxes` when it is lower than `minHeight` or narrower than
    // `minWidth`, else into `ch_boxes`.
    void ClassifyBySize(int minHeight, int minWidth);
    // Rows of boxes of similar height (at most 3 pixels taller than the row's first, lowest
    // box) made from `ch_boxes`, which it empties.
    std::vector<CBoxList> GroupByHeight();
    // A row takes in another row: its boxes, bounds and statistics.
    void Merge(CBoxList other);
    // A list takes in another list's boxes; statistics, row box and parts stay.
    void MergeContent(CBoxList other);
};

using Rows = std::vector<CBoxList>;

}  // namespace varnek
