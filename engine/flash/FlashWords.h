// The little-endian words and the CRC-32 that the flash images and their pages are made of.
#pragma once

#include <cstdint>

#include "common/Crc32Static.h"

namespace flash {

inline uint32_t ReadLe32(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

inline void WriteLe32(uint8_t* at, uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(value >> 8 * k);
}

// The CRC-32 of `length` bytes; 0 for none.
inline uint32_t Crc32Of(const uint8_t* data, uint32_t length) {
    uint32_t crc = 0;
    if (length > 0) CCrc32Static::ComputeCrc32(data, length, crc);
    return crc;
}

}  // namespace flash
