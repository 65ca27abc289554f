// Straightening of a part of an 8-bit DIB: the pixels of a rectangle turned by an angle
// about the image's centre, without touching the rest of the image.
#pragma once

#include "compression/DocumentCropper.h"
#include "platform/wintypes.h"

namespace compression {

// Turns the pixels of `region` (columns left..right and rows bottom..top, both inclusive,
// clipped to the image) of an 8-bit DIB in place by `angle` radians about the image's
// centre: bilinear with 8-bit weights, 0 where the source point lies outside the image.
// Each pixel gets the value the whole-image RotateDib (bilinear, fill 0) gives it. Returns
// 0, or -1 for a missing image or one that is not 8-bit.
int TurnDibRegion(BYTE* dib, float angle, const CropRect& region);

// The whole image as a region.
CropRect WholeImageOf(const BYTE* dib);

}  // namespace compression
