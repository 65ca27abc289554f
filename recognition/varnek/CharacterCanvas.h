// The image a character network is shown: the character box, shrunk to the network's input
// size when larger, cut from the binarised region image and placed near the middle of a
// white square canvas of that size.
#pragma once

#include <opencv2/core/mat.hpp>

#include "Box.h"

namespace varnek {

// `box` is changed as the reading changes it: shrunk symmetrically, then clipped to `region`.
// With q = (size - extent) / 2 per axis the character lands at q - 1 when q is 2 or more, else
// at q. Empty when nothing of the region lies under the box.
cv::Mat CharacterCanvas(const cv::Mat& region, CBox& box, int size);

}  // namespace varnek
