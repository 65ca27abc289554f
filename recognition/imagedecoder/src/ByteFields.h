// Fields of image headers: little-endian unless named otherwise.
#pragma once

#include <cstdint>

namespace imagedecoder {

inline uint32_t ReadUint32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t ReadInt32(const uint8_t* p) { return static_cast<int32_t>(ReadUint32(p)); }
inline uint16_t ReadUint16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadBigUint32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

}  // namespace imagedecoder
