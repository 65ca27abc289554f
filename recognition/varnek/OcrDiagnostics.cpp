// The diagnostic images of the last read: every character box and big box of every row, cut
// from the binarised working image, so that they show what the classification saw.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BoxStatistics.h"
#include "Ocr.h"

namespace varnek {

namespace {

void PutLe(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int length) {
    for (int i = 0; i < length; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The grey image as an eight-bit BMP with a grey palette, rows from the bottom. A file that
// cannot be written is skipped; the others still are.
void Write(const std::string& path, const cv::Mat& image) {
    if (image.empty() || image.type() != CV_8UC1) return;
    constexpr uint32_t kHeaders = 14 + 40, kPalette = 256 * 4;
    const auto width = static_cast<uint32_t>(image.cols), height = static_cast<uint32_t>(image.rows);
    const uint32_t rowBytes = (width + 3) / 4 * 4;
    std::vector<uint8_t> bmp(kHeaders + kPalette + size_t{rowBytes} * height, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe(bmp, 2, static_cast<uint32_t>(bmp.size()), 4);
    PutLe(bmp, 10, kHeaders + kPalette, 4);
    PutLe(bmp, 14, 40, 4);
    PutLe(bmp, 18, width, 4);
    PutLe(bmp, 22, height, 4);
    PutLe(bmp, 26, 1, 2);  // planes
    PutLe(bmp, 28, 8, 2);  // bits a pixel
    PutLe(bmp, 46, 256, 4);
    for (uint32_t i = 0; i < 256; ++i) PutLe(bmp, kHeaders + 4 * i, i * 0x010101u, 4);
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(image.ptr<uint8_t>(static_cast<int>(y)), width,
                    bmp.begin() + kHeaders + kPalette + size_t{rowBytes} * (height - 1 - y));
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
}

}  // namespace

void COcr::SaveChars(const std::string& folder) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) std::filesystem::create_directory(folder, ignored);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (size_t a = 0; a < RegionCount(wl); ++a) {
        const cv::Mat region = Region(a);
        for (size_t r = 0; r < wl[a].size(); ++r) {
            CBoxList& row = wl[a][r];
            const std::string stem = prefix + std::to_string(a) + "area" + std::to_string(r) + "riga";
            std::sort(row.boxes.begin(), row.boxes.end(), ByLeftAsc);
            for (size_t k = 0; k < row.boxes.size(); ++k) {
                CBox& box = row.boxes[k];
                Write(stem + std::to_string(k) + (box.is_big ? "ch_but_flagged_as_big" : "ch") + ".bmp",
                      ClippedView(region, box));
            }
            std::sort(row.big_boxes.begin(), row.big_boxes.end(), ByLeftAsc);
            for (size_t k = 0; k < row.big_boxes.size(); ++k) {
                CBox& box = row.big_boxes[k];
                Write(stem + std::to_string(k) + (box.is_big ? "bigbox_and_flagged" : "bigbox") + ".bmp",
                      ClippedView(region, box));
            }
        }
    }
}

}  // namespace varnek
