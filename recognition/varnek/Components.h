// Connected components of ink (0) in a binary image, built row by row from runs of ink; the
// column profile of an image; and the merging of the broken parts of a stroke.
#pragma once

#include <opencv2/core/mat.hpp>
#include <vector>

#include "BoxList.h"

namespace varnek {

// The runs of ink of one row, left to right.
std::vector<Run> RowRuns(const cv::Mat& image, int row);
// The 4-connected components of ink, in the order they are finished.
CBoxList ConnectedComponents(const cv::Mat& image);
// Ink pixels per column.
std::vector<int> ColumnProfile(const cv::Mat& image);
// Joins, widest first, the boxes beside or over each other whose vertical gap is under 5
// rows: the parts of a broken stroke.
void MergeFragments(CBoxList& list);

}  // namespace varnek
