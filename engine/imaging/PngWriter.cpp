// The PNG writer over libpng, with its two output sinks: a fixed region of virtual memory for
// the images handed to the host, and a growing buffer for the PDF builder's own PNG.
#include "imaging/PngWriter.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "imaging/Dib.h"

namespace imaging {
namespace {

class IPngSink {
public:
    virtual ~IPngSink() = default;
    virtual bool Write(const BYTE* data, size_t length) = 0;
};

// Commits its whole capacity at the first write; a write that would reach it fails.
class CFixedSink final : public IPngSink {
public:
    explicit CFixedSink(size_t capacity) : capacity_(capacity) {}
    bool Write(const BYTE* data, size_t length) override {
        if (!buffer_) buffer_.reset(AllocateImageMemory(capacity_));
        if (!buffer_ || length >= capacity_ - length_) return false;
        std::memcpy(buffer_.get() + length_, data, length);
        length_ += length;
        return true;
    }
    ImageMemory& Buffer() { return buffer_; }
    size_t Length() const { return length_; }

private:
    size_t capacity_;
    size_t length_ = 0;
    ImageMemory buffer_;
};

class CGrowingSink final : public IPngSink {
public:
    explicit CGrowingSink(std::vector<BYTE>& png) : png_(png) {}
    bool Write(const BYTE* data, size_t length) override {
        png_.insert(png_.end(), data, data + length);
        return true;
    }

private:
    std::vector<BYTE>& png_;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
    if (!static_cast<IPngSink*>(png_get_io_ptr(png))->Write(data, length)) png_error(png, "output full");
}

// libpng reports errors by a long jump back into Encode; nothing is printed.
void SilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void SilentWarning(png_structp, png_const_charp) {}

// Codes the rows; no object with a destructor lives between setjmp and the long jump.
bool Encode(const BitmapSource& source, int level, png_bytepp rows, IPngSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const bool colour = source.bitCount == 24;
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, source.width, source.height, 8, colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_write_fn(png, &sink, WriteToSink, nullptr);
    png_write_info(png, info);
    if (colour) png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodeToSink(const BitmapSource& source, int level, IPngSink& sink) {
    std::vector<png_bytep> rows(source.height);
    for (uint32_t y = 0; y < source.height; ++y)
        rows[y] = const_cast<png_bytep>(source.topRow + ptrdiff_t(y) * source.rowStep);
    return Encode(source, std::clamp(level, 0, 9), rows.data(), sink);
}

uint32_t ReadLe32(const BYTE* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

}  // namespace

bool ReadBitmapSource(const BYTE* image, bool packedDib, size_t size, BitmapSource& source) {
    if (!image) return false;
    const bool checked = size != kSizeUnknown;
    const size_t headerAt = packedDib ? 0 : kBmpFileHeaderSize;
    if (checked && size < headerAt + kDibHeaderSize) return false;
    if (!packedDib && (image[0] != 'B' || image[1] != 'M')) return false;
    const BitmapInfoHeader header = ReadDibHeader(image + headerAt);
    if (header.bitCount != 8 && header.bitCount != 24) return false;
    if (header.compression != 0 || header.width <= 0 || header.height == 0 || header.height == INT32_MIN) return false;
    const uint32_t bytesPerPixel = header.bitCount / 8;
    const uint64_t width = uint64_t(header.width);
    const uint64_t height = uint64_t(header.height < 0 ? -int64_t(header.height) : header.height);
    // Packed DIBs of the pipeline have unpadded rows; BMP files pad every row to 4 bytes.
    const uint64_t rowBytes = packedDib ? width * bytesPerPixel : (width * bytesPerPixel + 3) / 4 * 4;
    const uint64_t pixelsAt =
        packedDib ? kDibHeaderSize + (header.bitCount == 24 ? 0 : kGreyPaletteSize) : ReadLe32(image + 10);
    if (checked && (pixelsAt > size || rowBytes * height > size - pixelsAt)) return false;
    // Bottom-up unless the height is negative.
    const bool bottomUp = header.height > 0;
    source.bitCount = header.bitCount;
    source.width = uint32_t(width);
    source.height = uint32_t(height);
    source.rowStep = bottomUp ? -ptrdiff_t(rowBytes) : ptrdiff_t(rowBytes);
    source.topRow = image + pixelsAt + (bottomUp ? (height - 1) * rowBytes : 0);
    return true;
}

bool EncodePng(const BitmapSource& source, int level, std::vector<BYTE>& png) {
    CGrowingSink sink(png);
    return EncodeToSink(source, level, sink);
}

}  // namespace imaging

bool EncodePngToMemory(const BYTE* image, bool packedDib, int level, BYTE** outBuffer, uint32_t* outLength) {
    using namespace imaging;
    if (outLength) *outLength = 0;
    BitmapSource source;
    if (!outBuffer || !ReadBitmapSource(image, packedDib, kSizeUnknown, source)) return false;
    // Three times the raw pixels, plus room for the chunks that even a tiny image needs.
    const uint64_t raw = uint64_t(source.width) * source.height * (source.bitCount / 8);
    const uint64_t capacity = raw * 3 + 1024;
    if (capacity > UINT32_MAX) return false;
    CFixedSink sink(capacity);
    if (!EncodeToSink(source, level, sink)) return false;
    const auto length = uint32_t(sink.Length());
    *outBuffer = sink.Buffer().release();
    if (outLength) *outLength = length;
    return true;
}
