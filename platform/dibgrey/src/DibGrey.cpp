#include "dibgrey/DibGrey.h"

#include <cstddef>

namespace dibgrey {
namespace {

constexpr int64_t kMaxPixels = int64_t(1) << 28;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint8_t Luminance(uint8_t blue, uint8_t green, uint8_t red) {
    return static_cast<uint8_t>((red * 299 + green * 587 + blue * 114) / 1000);
}

// The grey level of pixel `x` of a row; below 16 bits through `palette`.
uint8_t PixelGrey(const uint8_t* row, int x, int bits, const uint8_t* palette) {
    switch (bits) {
        case 1: return palette[(row[x / 8] >> (7 - x % 8)) & 1];
        case 4: return palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
        case 8: return palette[row[x]];
        case 24: return Luminance(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        default: return Luminance(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
    }
}

struct Header {
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bits;
    uint32_t compression, colours;
    uint32_t PaletteEntries() const { return bits > 8 ? 0 : colours ? colours : 1u << bits; }
};

bool ReadHeader(const uint8_t* info, uint64_t size, Header* h) {
    if (!info || size < 40) return false;
    *h = Header{Le32(info),
                static_cast<int32_t>(Le32(info + 4)),
                static_cast<int32_t>(Le32(info + 8)),
                Le16(info + 12),
                Le16(info + 14),
                Le32(info + 16),
                Le32(info + 32)};
    const bool depth = h->bits == 1 || h->bits == 4 || h->bits == 8 || h->bits == 24 || h->bits == 32;
    return h->size >= 40 && depth && h->planes == 1 && h->compression == 0 && h->width > 0 && h->height != 0 &&
           h->height != INT32_MIN && (h->bits > 8 || h->PaletteEntries() <= (1u << h->bits)) &&
           h->size + uint64_t(h->PaletteEntries()) * 4 <= size;
}

}  // namespace

uint64_t PackedRowsOffset(const uint8_t* info, uint64_t size) {
    Header h{};
    return ReadHeader(info, size, &h) ? h.size + uint64_t(h.PaletteEntries()) * 4 : 0;
}

bool DibToGrey(const uint8_t* info, uint64_t infoSize, const uint8_t* rows, uint64_t rowsSize, GreyImage* image) {
    Header h{};
    if (!rows || !ReadHeader(info, infoSize, &h)) return false;
    const int height = h.height < 0 ? -h.height : h.height;
    if (int64_t(h.width) * height > kMaxPixels) return false;
    const uint64_t rowBytes = (uint64_t(h.width) * h.bits + 31) / 32 * 4;
    if (rowBytes * uint64_t(height) > rowsSize) return false;
    uint8_t palette[256] = {};
    for (uint32_t i = 0; i < h.PaletteEntries(); ++i) {
        const uint8_t* entry = info + h.size + 4 * i;
        palette[i] = Luminance(entry[0], entry[1], entry[2]);
    }
    image->width = h.width;
    image->height = height;
    image->pixels.resize(std::size_t(h.width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Bottom-up unless the height is negative.
        const uint8_t* row = rows + rowBytes * uint64_t(h.height < 0 ? y : height - 1 - y);
        for (int x = 0; x < h.width; ++x)
            image->pixels[std::size_t(y) * std::size_t(h.width) + std::size_t(x)] = PixelGrey(row, x, h.bits, palette);
    }
    return true;
}

}  // namespace dibgrey
