// Loading one side's encoded image into the one-byte-per-sample record the tests read.
#pragma once

#include <cstdint>
#include <vector>

#include "nimbro/IQATypes.h"

namespace nimbro {

// Decodes the file named `image` (kind 1) or the `length` bytes at `image` (kind 2) into
// `pixels`, and points `record` at them with the image's size and kind; its resolution is
// left as it was. 1 for a null image, another kind, or an image that cannot be decoded.
IQA_Status LoadSide(uint32_t kind, const char* image, uint32_t length, SIQA_ImageData& record,
                    std::vector<uint8_t>& pixels);

}  // namespace nimbro
