// Straightening of parts of an 8-bit DIB: the pixels of rectangles turned by an angle about
// the image's centre, without touching the rest of the image.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "compression/DocumentCropper.h"
#include "imaging/ImageView.h"
#include "imaging/WorkMemory.h"
#include "platform/wintypes.h"

namespace compression {

struct RegionColumns;

// Turns the pixels of each of `regions` (columns left..right and rows bottom..top, both
// inclusive, clipped to the image; they may overlap) of an 8-bit DIB in place by `angle`
// radians about the image's centre: bilinear with 8-bit weights, 0 where the source point
// lies outside the image. Each pixel gets the value the whole-image RotateDib (bilinear,
// fill 0) gives it; the rest of the image is left as it was. Returns 0, or -1 for a missing
// image, one that is not 8-bit, or short memory.
int TurnDibRegions(BYTE* dib, float angle, std::span<const CropRect> regions);

// The turn of a width x height 8-bit image by an angle (radians) about its centre, from a
// snapshot of its source rows that the caller fills (`width` bytes a row) before the first
// TurnInto(); each TurnInto() writes a region's pixels (clipped to the image) into a target image of
// the same size, as TurnDibRegions does, so that a target can be turned a region at a time.
class RegionTurner {
public:
    RegionTurner(int width, int height, float angle);
    ~RegionTurner();
    RegionTurner(const RegionTurner&) = delete;
    RegionTurner& operator=(const RegionTurner&) = delete;

    // The part of the source the pixels of `region` read (none for a region outside the image).
    std::optional<CropRect> SourceOf(const CropRect& region) const;
    // The source rows the pixels of `regions` read (first > last for none).
    std::pair<int, int> RowsRead(std::span<const CropRect> regions) const;
    // Room for source rows firstRow..lastRow; false when memory is short.
    bool Keep(int firstRow, int lastRow);
    BYTE* SourceRow(int row);
    void TurnInto(const CropRect& region, ImageView& target);

private:
    std::optional<CropRect> Clipped(const CropRect& region) const;

    int width_, height_, firstRow_ = 0, lastRow_ = -1;
    float s_, c_;
    imaging::WorkMemory source_;
    std::unique_ptr<RegionColumns> columns_;
};

// The whole image as a region.
CropRect WholeImageOf(const BYTE* dib);

}  // namespace compression
