// Finding the document in a page-scanner side image: the 8-bit native image (rows bottom-up)
// against the scanner's background, the background taken per row for cheques and cards and
// per column for pages, each pixel's excess over it compared with a threshold from the
// background and the document's levels; the rectangle trimmed to multiples of 8 and the colour
// phase at its start.
#pragma once

#include <cstdint>

#include "imaging/DocumentBounds.h"
#include "page/images/DocumentTypes.h"
#include "platform/wintypes.h"

namespace page {

// Results of both searches.
inline constexpr int kCropFound = 0;
inline constexpr int kCropNoImage = -1;  // no image, or one too small for the search
inline constexpr int kCropNoMemory = -3;
inline constexpr int kCropNoRectangle = -4;  // no rectangle, or a preset side outside the image
inline constexpr int kCropEdgeMissing = -7;  // the rectangle is then the whole image

// The colour pattern types: three components (the compression thread's), or four (cheques only).
inline constexpr uint32_t kThreeComponents = 3;
inline constexpr uint32_t kFourComponents = 4;

// Sides of `rect` that are not 0 are presets: left and bottom as they are, right and top
// counted from the far edges (r becomes S - r - 1, t becomes H - t - 1). `side` 1 is the front
// (background at the row's end), 0 the rear (at its start). `colourPhase` (may be null) is
// read for the four-component rule and set for both types. Needs rows of at least 512 bytes
// and 128 rows.
int ImageCropping(const BYTE* image, DocumentRectangle* rect, int32_t* colourPhase, uint32_t type, uint32_t side,
                  uint32_t documentType, uint32_t logSerial);
// The page form: the background of each column from the top rows (front) or the bottom rows
// (rear), the top and bottom edges in three column bands, the sides by three probes of 16
// rows. Needs 128 columns and 128 rows.
int ImageCroppingPage(const BYTE* image, DocumentRectangle* rect, int32_t* colourPhase, uint32_t type, uint32_t side,
                      uint32_t logSerial);

// The family's search of a side (the framework's SideEdgeSearch): a page's by ImageCroppingPage,
// any other document's by ImageCropping, both with the three-component pattern and the presets
// that `rect` brings. The group size is that of the three-component rule whatever is asked.
int DetectSideEdges(const BYTE* image, DocumentRectangle* rect, int32_t* colourPhase, int groupSize, bool front,
                    uint32_t documentType);

}  // namespace page
