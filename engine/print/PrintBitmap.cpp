// Checked reading of the one-bit images that are printed.
#include "print/PrintBitmap.h"

#include <cstring>
#include <fstream>
#include <limits>

namespace print {

std::optional<PrintBitmap> PrintBitmap::FromDib(const uint8_t* dib, size_t size) {
    if (dib == nullptr || size < imaging::kDibHeaderSize) return std::nullopt;
    PrintBitmap out;
    out.header_ = imaging::ReadDibHeader(dib);
    const imaging::BitmapInfoHeader& h = out.header_;
    if (h.size < imaging::kDibHeaderSize || h.size > size || h.width <= 0 || h.height == 0 ||
        h.height == std::numeric_limits<int32_t>::min() || h.bitCount == 0 || h.bitCount > 32 || h.compression != 0)
        return std::nullopt;
    out.height_ = h.height < 0 ? -h.height : h.height;
    out.topDown_ = h.height < 0;
    const size_t colours = h.bitCount <= 8 ? (h.colorsUsed != 0 ? h.colorsUsed : size_t{1} << h.bitCount) : 0;
    if (colours > 256) return std::nullopt;
    const size_t bitsOffset = h.size + colours * 4;
    out.stride_ = (static_cast<size_t>(h.width) * h.bitCount + 31) / 32 * 4;
    const size_t bytes = out.stride_ * static_cast<size_t>(out.height_);
    if (bitsOffset > size || bytes > size - bitsOffset) return std::nullopt;
    out.bits_.assign(dib + bitsOffset, dib + bitsOffset + bytes);
    return out;
}

PrintBitmap PrintBitmap::FromSurface(const text::MonoSurface& surface) {
    PrintBitmap out;
    out.header_.width = surface.Width();
    out.header_.height = surface.Height();
    out.header_.bitCount = 1;
    out.stride_ = static_cast<size_t>(text::MonoSurface::PackedRowBytes(surface.Width(), 4));
    out.header_.imageSize = static_cast<uint32_t>(out.stride_ * surface.Height());
    out.height_ = surface.Height();
    out.topDown_ = true;
    out.bits_ = surface.PackedRows(4);
    return out;
}

bool PrintBitmap::Ink(int column, int row) const {
    if (header_.bitCount != 1 || column < 0 || row < 0 || column >= header_.width || row >= height_) return false;
    const size_t memoryRow = topDown_ ? static_cast<size_t>(row) : static_cast<size_t>(height_ - 1 - row);
    return (bits_[memoryRow * stride_ + static_cast<size_t>(column) / 8] & (0x80u >> (column % 8))) == 0;
}

std::vector<uint8_t> ReadBmpFileDib(const std::string& path, size_t maxBytes) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return {};
    const std::streamoff length = file.tellg();
    if (length < static_cast<std::streamoff>(imaging::kBmpFileHeaderSize + imaging::kDibHeaderSize) ||
        static_cast<size_t>(length) > maxBytes)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) return {};
    if (bytes[0] != 'B' || bytes[1] != 'M') return {};
    bytes.erase(bytes.begin(), bytes.begin() + imaging::kBmpFileHeaderSize);
    return bytes;
}

}  // namespace print
