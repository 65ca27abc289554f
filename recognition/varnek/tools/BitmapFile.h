// 8-bit grey bitmaps (BMP) in memory, as the engines hand their images to the readers.
#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <vector>

namespace varnek::tools {

inline constexpr int32_t kPelsPerMetre200 = 7874;
inline constexpr int32_t kPelsPerMetre300 = 11811;

// An 8-bit bitmap of the image, rows bottom-up and padded to 4 bytes with `padding`: with the
// 14-byte file header, or starting with the information header; a grey palette either way.
std::vector<uint8_t> BitmapBytes(const cv::Mat& grey, bool fileHeader, int32_t ppmX = kPelsPerMetre200,
                                 int32_t ppmY = kPelsPerMetre200, uint8_t padding = 255);

}  // namespace varnek::tools
