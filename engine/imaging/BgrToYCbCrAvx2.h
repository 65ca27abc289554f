// The colour JPEG's conversion of blue, green, red rows to luminance and 2 x 2 chrominance,
// 32 pixels at a time in AVX2 lanes; only where the processor has AVX2. Each sample is the one
// the fixed-point tables give.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging::jpeg {

// Converts the first pixels of two image rows (`top` above `bottom`, `width` pixels each): the
// luminance of both rows and the Cb and Cr of their 2 x 2 groups. Returns how many pixels of
// each row it converted, from the first on, an even number: whole runs of 32 pixels, then, when
// eight or more of the others are left, all of them but the last one of an odd width; the
// groups are half as many.
size_t ConvertBgrRowPairAvx2(const uint8_t* top, const uint8_t* bottom, size_t width, uint8_t* lumaTop,
                             uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr);

}  // namespace imaging::jpeg
