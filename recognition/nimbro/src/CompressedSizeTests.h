// The compressed-size tests: below-minimum (test 11) and above-maximum (13) encoded size of
// the front and of the rear image, with limits for bitonal and for grey images.
#pragma once

#include <cstdint>
#include <optional>

#include "ImageRegions.h"
#include "nimbro/IQALogger.h"
#include "nimbro/IQATypes.h"

namespace nimbro {

// Format codes of the size computation, as the image file's first bytes show them.
inline constexpr uint32_t kFormatTiff = 2;
inline constexpr uint32_t kFormatBmp = 3;
inline constexpr uint32_t kFormatJpeg = 4;
inline constexpr uint32_t kFormatUnknown = 0;

// The format of the encoded image in `head` (its first bytes).
uint32_t ImageFormatOf(const uint8_t* head, size_t length);

// The size of an image file less the header of its format (266 bytes for TIFF, 54 for a
// colour and 1078 for another BMP, 10 for JPEG). 1 when the file cannot be read to its end,
// its format is none of those or it is no longer than that header.
IQA_Status GetCompressedImageSize(const char* path, uint32_t format, ImageType type, uint64_t& size);

// One side's size for the tests; none when it is not known (no image, or its size could not
// be found).
struct SideSize {
    std::optional<uint64_t> bytes;
    ImageType type = ImageType::Grey;
};

// A side whose size is not known is not evaluated (result 0).
IQA_Status EvaluateBelowMinCompSz(const SideSize& front, const SideSize& rear,
                                  const decltype(SIQA_Params::belowMinSize)& limits, SIQA_Vals::CompressedSize& result,
                                  const CIQALogger& logger);
IQA_Status EvaluateAboveMaxCompSz(const SideSize& front, const SideSize& rear,
                                  const decltype(SIQA_Params::aboveMaxSize)& limits, SIQA_Vals::CompressedSize& result,
                                  const CIQALogger& logger);

}  // namespace nimbro
