// Straightening of parts of an 8-bit DIB: the pixels of rectangles turned by an angle about
// the image's centre, without touching the rest of the image.
#pragma once

#include <span>

#include "compression/DocumentCropper.h"
#include "platform/wintypes.h"

namespace compression {

// Turns the pixels of each of `regions` (columns left..right and rows bottom..top, both
// inclusive, clipped to the image; they may overlap) of an 8-bit DIB in place by `angle`
// radians about the image's centre: bilinear with 8-bit weights, 0 where the source point
// lies outside the image. Each pixel gets the value the whole-image RotateDib (bilinear,
// fill 0) gives it; the rest of the image is left as it was. Returns 0, or -1 for a missing
// image or one that is not 8-bit.
int TurnDibRegions(BYTE* dib, float angle, std::span<const CropRect> regions);

// The whole image as a region.
CropRect WholeImageOf(const BYTE* dib);

}  // namespace compression
