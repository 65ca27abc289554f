// Finding the document in a Halvo side image: the rotated 8-bit side (row 0 along the track's
// bottom edge) against the track's background, compared pixel by pixel with the background of
// the pixel's own row; the rectangle trimmed to multiples of 8 and the colour phase of its
// first column.
#pragma once

#include <cstdint>

#include "imaging/DocumentBounds.h"
#include "platform/wintypes.h"

namespace halvo {

// DetectDocumentEdges results.
inline constexpr int kEdgesFound = 0;
inline constexpr int kEdgesNoImage = -1;
inline constexpr int kEdgesNoRectangle = -4;
inline constexpr int kEdgeMissing = -7;

// Finds the left, right and top edges of the document in the 8-bit DIB `image` (rows of the
// image size divided by the height, bottom row first); the bottom is row 0. `groupSize` is 3
// for the colour modes of 3 bytes a pixel, else 4; `front` takes each row's background from the
// 16 pixels at W - 17, the rear from column 0. Returns kEdgesFound with the trimmed rectangle;
// kEdgeMissing with the whole image {0, H, W, 0} when an edge is missing; kEdgesNoImage for no
// image, or one too small for the search (the whole image again); kEdgesNoRectangle. The phase
// (may be null) is that of the rectangle returned. Every document type is searched alike.
int DetectDocumentEdges(const BYTE* image, DocumentRectangle* rect, int32_t* colourPhase, int groupSize, bool front,
                        uint32_t documentType = 0);

}  // namespace halvo
