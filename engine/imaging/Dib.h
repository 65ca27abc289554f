// Packed DIBs and BMP file images in memory: header records, layout helpers and image memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/wintypes.h"

namespace imaging {

// The 40-byte bitmap information header that opens every packed DIB.
struct BitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

inline constexpr size_t kDibHeaderSize = 40;
inline constexpr size_t kBmpFileHeaderSize = 14;
inline constexpr size_t kGreyPaletteSize = 1024;
inline constexpr size_t kGreyDibPixelOffset = kDibHeaderSize + kGreyPaletteSize;
inline constexpr int32_t kPelsPerMeter100Dpi = 3937;

// Headers may sit at any byte offset (a DIB behind a 14-byte file header), so they are copied.
inline BitmapInfoHeader ReadDibHeader(const BYTE* dib) {
    BitmapInfoHeader header;
    std::memcpy(&header, dib, sizeof header);
    return header;
}
inline void WriteDibHeader(BYTE* dib, const BitmapInfoHeader& header) { std::memcpy(dib, &header, sizeof header); }

// Bytes of the palette that follows the header: 4 x 2^bit count up to 8 bits, none above.
inline size_t PaletteSize(uint16_t bitCount) { return bitCount <= 8 ? size_t{4} << bitCount : 0; }

// The bytes of a packed DIB in memory as its header tells them: header, palette and rows; 0 for
// a header that describes no image.
inline size_t PackedDibSize(const BYTE* dib) {
    const BitmapInfoHeader h = ReadDibHeader(dib);
    if (h.size < kDibHeaderSize || h.width <= 0 || h.height == 0 || h.bitCount == 0 || h.bitCount > 32) return 0;
    const size_t stride = (static_cast<size_t>(h.width) * h.bitCount + 31) / 32 * 4;
    const size_t rows = static_cast<size_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    return h.size + PaletteSize(h.bitCount) + stride * rows;
}
// Writes the 256 grey entries {i, i, i, 0}.
void WriteGreyPalette(BYTE* palette);

// Memory of the virtual-memory allocator, committed read-write; null on failure. Image records
// handed to the host are made of it, and the host releases them with the same allocator.
BYTE* AllocateImageMemory(size_t bytes);
void FreeImageMemory(void* memory);

struct ImageMemoryDeleter {
    void operator()(BYTE* memory) const { FreeImageMemory(memory); }
};
// Image memory owned until it is handed out with release().
using ImageMemory = std::unique_ptr<BYTE, ImageMemoryDeleter>;

// Output memory that grows while a coder fills it: given the bytes used so far, makes more
// room when it sees fit and returns the capacity now available (never less than before).
using GrowOutput = std::function<size_t(size_t used)>;

// Image memory reserved at once and committed from its start as a coder fills it, so that an
// output whose worst case is large costs only what it uses. Released like any image memory.
class CReservedImageMemory {
public:
    explicit CReservedImageMemory(size_t reservation);
    explicit operator bool() const { return bool(region_); }
    BYTE* data() const { return region_.get(); }
    size_t committed() const { return committed_; }
    // Commits the first `bytes` (at most the reservation); returns the bytes committed now.
    size_t CommitUpTo(size_t bytes);
    BYTE* release() { return region_.release(); }

private:
    ImageMemory region_;
    size_t reservation_;
    size_t committed_ = 0;
};

}  // namespace imaging
