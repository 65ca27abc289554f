// The grey level of a colour sample, as the decoders give a colour image.
#pragma once

#include <cstdint>

namespace imagedecoder {

inline uint8_t Luminance(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

}  // namespace imagedecoder
