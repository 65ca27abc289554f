// Whether a PNG image in memory reads whole: every chunk and every row decodes and the checks
// of its chunks hold. libharu loads PNG images with libpng but lets libpng end the process on
// a damaged one, so an image from outside is read through once here before libharu sees it.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace imaging {

bool PngReadsWhole(const BYTE* data, size_t size);

}  // namespace imaging
