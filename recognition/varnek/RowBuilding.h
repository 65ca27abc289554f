// Building the rows of a region from its character-sized components: split by centre line
// and at wide gaps, bound, join side-by-side fragments, drop rows of one box.
#pragma once

#include "BoxList.h"

namespace varnek {

// Each row becomes the lines whose boxes cross the centre line of the line's first box.
Rows SplitByCentreLine(Rows rows);
// Each row is cut where the gap to the next box reaches twice the row's mean box width.
Rows SplitAtGaps(Rows rows);
// Every row's `bounds` becomes the bounding box of its boxes.
void ComputeBounds(Rows& rows);
// Rows lying side by side on one line, of similar height, are joined into the row with more
// boxes.
Rows JoinFragments(Rows rows);
// The rows with at least two boxes, in order.
Rows DropSingleBoxRows(Rows rows);

}  // namespace varnek
