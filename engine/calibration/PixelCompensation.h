// The per-line gain compensation of a sensor from an image of the lit calibration target: one
// image row per sensor pixel (the pixel's samples along the target), each row's code the
// gain-table entry that brings the row's mean to a target, and the codes applied back to an
// image. The gain factors are those of a flash image's gain table (CFlashUtils).
#pragma once

#include <cstdint>

class CFlashUtils;

namespace calibration {

// An 8-bit grey image: `rows` rows of `width` samples, `stride` bytes apart.
struct GreyRows {
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t stride = 0;
};

// The rows before this one (the sensor's first pixels, outside the target) keep code 0.
inline constexpr uint32_t kFirstCompensatedRow = 8;
// A negative target smooths the row means over this many rows on each side.
inline constexpr uint32_t kSmoothingRows = 32;
// The code of a smoothed compensation for a row as bright as its neighbours.
inline constexpr uint32_t kSmoothedUnity = 128;

// The codes of the first `count` rows (at most the image's rows) into `codes`. A row's mean is
// that of its centre half (columns width/4 to width/4 + width/2 - 1). With a target of 0 or
// more, a row's code is the gain code of target / mean (0 for a mean of 0); with a negative
// target, the code is the row's smoothed mean x 128 / mean, the smoothed mean being that of
// the means of the rows within kSmoothingRows on either side, from row 8 to count - 1. Returns
// the number of codes written.
uint32_t ComputePixelCompensation(const GreyRows& image, uint8_t* codes, uint32_t count, int target,
                                  const CFlashUtils& gains);

// Scales every sample of the first `count` rows by its row's gain factor, truncated and kept
// to 0..255.
void ApplyPixelCompensation(GreyRows& image, const uint8_t* codes, uint32_t count, const CFlashUtils& gains);

// The per-line black compensation: a row's byte is the mean of its centre half minus `target`,
// kept to 0..kMaxBlackCompensation, for the first `count` rows (at most the image's). Returns
// the number of bytes written.
inline constexpr uint32_t kMaxBlackCompensation = 63;
uint32_t ComputeOffsetCompensation(const GreyRows& image, uint8_t* bytes, uint32_t count, uint32_t target);
// Subtracts each row's byte from every sample of that row, kept to 0..255.
void ApplyOffsetCompensation(GreyRows& image, const uint8_t* bytes, uint32_t count);

// The highest and lowest centre-half row mean from `firstRow` on; both 0 when no row is left.
void ProfileMinMax(const GreyRows& image, uint32_t firstRow, uint32_t& maximum, uint32_t& minimum);

}  // namespace calibration
