// Refining the rows of a region: their statistics, joining parts of one text line, keeping
// one row per band and only rows of typical height, giving back left-out fragments, and the
// gap regions between the characters that the gap re-segmentation searches.
#pragma once

#include "BoxList.h"

namespace varnek {

// Sets up every row's box and statistics from its own boxes.
void InitRowStats(Rows& rows);
// Rows that overlap vertically and whose height is within -shrink % .. +grow % of the row
// with more boxes are merged into it.
Rows JoinRowParts(Rows rows, int shrink, int grow);
// One row per band across the region (the one with most boxes; ties to the later row), then
// only the rows within 20 % of the typical height of rows of five or more boxes.
Rows ResolveOverlappingRows(Rows rows, const CBox& region);
// Every row gathers the region's components lying in its band: runs of three small pieces
// that fit one character become one box, and pieces of character height join as they are.
void RescueFragments(Rows& rows, const CBoxList& components);
// Keeps the boxes wider than 3/4 of the row's mean width and sets `ch_boxes` to the gaps
// before, between and after them (two columns off each box), up to the region's right edge.
void BuildGapBoxes(Rows& rows, const CBox& region);

}  // namespace varnek
