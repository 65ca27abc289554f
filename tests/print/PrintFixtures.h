// Small one-bit images for the printing tests: packed DIBs and BMP files made from a list of ink
// pixels (rows from the top).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "imaging/Dib.h"

namespace printtest {

using Pixels = std::vector<std::pair<int, int>>;  // {column, row}

// A bottom-up one-bit DIB, palette {black, white}, ink where `ink` says; `dpi` 0 leaves the
// resolution out.
inline std::vector<uint8_t> MakeMonoDib(int width, int height, const Pixels& ink, int dpi = 0) {
    const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
    imaging::BitmapInfoHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = 1;
    h.imageSize = static_cast<uint32_t>(stride * height);
    h.xPelsPerMeter = h.yPelsPerMeter = dpi * 3937 / 100;
    std::vector<uint8_t> dib(40 + 8 + stride * height, 0xFF);
    imaging::WriteDibHeader(dib.data(), h);
    const uint8_t palette[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    std::copy(palette, palette + 8, dib.begin() + 40);
    for (auto [x, y] : ink) {
        uint8_t& byte = dib[48 + (height - 1 - y) * stride + x / 8];
        byte = static_cast<uint8_t>(byte & ~(0x80u >> (x % 8)));
    }
    return dib;
}

// A bottom-up grey (8-bit) DIB filled with `grey`.
inline std::vector<uint8_t> MakeGreyDib(int width, int height, uint8_t grey, int dpi) {
    const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    imaging::BitmapInfoHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = 8;
    h.imageSize = static_cast<uint32_t>(stride * height);
    h.xPelsPerMeter = h.yPelsPerMeter = dpi * 3937 / 100;
    std::vector<uint8_t> dib(40 + 1024 + stride * height, grey);
    imaging::WriteDibHeader(dib.data(), h);
    imaging::WriteGreyPalette(dib.data() + 40);
    return dib;
}

inline uint8_t GreyAt(const std::vector<uint8_t>& dib, int x, int y) {
    const imaging::BitmapInfoHeader h = imaging::ReadDibHeader(dib.data());
    const size_t stride = (static_cast<size_t>(h.width) + 3) / 4 * 4;
    return dib[40 + 1024 + (h.height - 1 - y) * stride + x];
}

// Writes `dib` as a BMP file.
inline void WriteBmp(const std::string& path, const std::vector<uint8_t>& dib) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t fileSize = static_cast<uint32_t>(14 + dib.size());
    const uint32_t offset = 14 + 40 + 8;
    uint8_t header[14] = {'B', 'M'};
    std::memcpy(header + 2, &fileSize, 4);
    std::memcpy(header + 10, &offset, 4);
    out.write(reinterpret_cast<const char*>(header), 14);
    out.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
}

}  // namespace printtest
