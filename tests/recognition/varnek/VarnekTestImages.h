// Images for the Varnek tests: 8-bit grey bitmaps in memory as the engines hand them over.
#pragma once

#include <cstdint>
#include <vector>

#include "BitmapFile.h"

namespace varnek::test {

using Bytes = std::vector<uint8_t>;
using tools::BitmapBytes;

// Writes a little-endian 32-bit value.
void Put32(Bytes& bytes, size_t at, int32_t value);

}  // namespace varnek::test
