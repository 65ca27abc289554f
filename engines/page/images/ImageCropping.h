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
// What an engine's page search does its own way.
struct PageSearchSteps {
    // The document level from the 32 middle rows of the columns of the left half, whichever the
    // side; else from the quarter of the columns away from the side's background, in three
    // bands of 32 rows.
    bool levelFromLeftHalf = false;
    // The threshold's share of the document level, in percent.
    int thresholdPercent = 40;
    // The three column bands of the top and bottom search start at S/4, 2(S/4) and 3(S/4);
    // else at S/8, S/8 + S/4 and S/8 + S/2 + S/8.
    bool bandsAtQuarters = false;
    // The left probes search from column 0 (else from 1); a probe that finds nothing never
    // counts as a column.
    bool leftFromColumn0 = false;
    // The three probes of a side are logged together ("... borders").
    bool logBorders = true;
};

// The page form: the background of each column from the top rows (front) or the bottom rows
// (rear), the top and bottom edges in three column bands, the sides by three probes of 16
// rows, each as `steps` says. Needs 128 columns and 128 rows.
int ImageCroppingPage(const BYTE* image, DocumentRectangle* rect, int32_t* colourPhase, uint32_t type, uint32_t side,
                      uint32_t logSerial, const PageSearchSteps& steps);

}  // namespace page
