// Bitmaps in memory.
#include "BitmapFile.h"

#include <cstring>

namespace varnek::tools {

namespace {

void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

}  // namespace

std::vector<uint8_t> BitmapBytes(const cv::Mat& grey, bool fileHeader, int32_t ppmX, int32_t ppmY, uint8_t padding) {
    const size_t stride = (static_cast<size_t>(grey.cols) + 3) / 4 * 4;
    const size_t info = fileHeader ? 14 : 0, pixels = info + 40 + 1024;
    std::vector<uint8_t> bytes(pixels + stride * static_cast<size_t>(grey.rows), 0);
    if (fileHeader) {
        bytes[0] = 'B';
        bytes[1] = 'M';
        Put32(bytes, 2, static_cast<int32_t>(bytes.size()));
        Put32(bytes, 10, static_cast<int32_t>(pixels));
    }
    Put32(bytes, info + 0, 40);
    Put32(bytes, info + 4, grey.cols);
    Put32(bytes, info + 8, grey.rows);
    bytes[info + 12] = 1;
    bytes[info + 14] = 8;
    Put32(bytes, info + 24, ppmX);
    Put32(bytes, info + 28, ppmY);
    for (int i = 0; i < 256; ++i) std::memset(bytes.data() + info + 40 + 4 * i, i, 3);
    std::memset(bytes.data() + pixels, padding, bytes.size() - pixels);
    for (int y = 0; y < grey.rows; ++y)
        std::memcpy(bytes.data() + pixels + static_cast<size_t>(grey.rows - 1 - y) * stride, grey.ptr<uint8_t>(y),
                    static_cast<size_t>(grey.cols));
    return bytes;
}

}  // namespace varnek::tools
