// Small one-bit images for the printing tests: packed DIBs and BMP files made from a list of ink
// pixels (rows from the top).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/Dib.h"
#include "support/images/ImageFixtures.h"

namespace printtest {

using Pixels = std::vector<std::pair<int, int>>;  // {column, row}

// A bottom-up one-bit DIB, palette {black, white}, ink where `ink` says; `dpi` 0 leaves the
// resolution out.
inline std::vector<uint8_t> MakeMonoDib(int width, int height, const Pixels& ink, int dpi = 0) {
    const fixtures::DibFormat format{1, dpi * 3937 / 100, true};
    std::vector<uint8_t> dib = fixtures::UniformDib(uint32_t(width), uint32_t(height), 0xFF, format);
    const size_t offset = fixtures::DibPixelOffset(format), stride = fixtures::DibRowBytes(uint32_t(width), format);
    for (auto [x, y] : ink) {
        uint8_t& byte = dib[offset + (height - 1 - y) * stride + x / 8];
        byte = static_cast<uint8_t>(byte & ~(0x80u >> (x % 8)));
    }
    return dib;
}

// The bands of `rows` head rows that hold a dot left of `belowColumn` (a band a line of text).
inline std::set<int> BandsOf(const Pixels& dots, int belowColumn, int rows = 25) {
    std::set<int> bands;
    for (auto [x, y] : dots)
        if (x < belowColumn) bands.insert(y / rows);
    return bands;
}

// A bottom-up grey (8-bit) DIB with rows padded to 4 bytes, filled with `grey`.
inline std::vector<uint8_t> MakeGreyDib(int width, int height, uint8_t grey, int dpi) {
    return fixtures::UniformDib(uint32_t(width), uint32_t(height), grey, {8, dpi * 3937 / 100, true});
}

inline uint8_t GreyAt(const std::vector<uint8_t>& dib, int x, int y) {
    const imaging::BitmapInfoHeader h = imaging::ReadDibHeader(dib.data());
    const size_t stride = (static_cast<size_t>(h.width) + 3) / 4 * 4;
    return dib[40 + 1024 + (h.height - 1 - y) * stride + x];
}

// Writes `dib` as a BMP file.
inline void WriteBmp(const std::string& path, const std::vector<uint8_t>& dib) {
    const std::vector<uint8_t> file = fixtures::BmpFileOfDib(dib);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

}  // namespace printtest
