// The image decoder: the format from the first bytes, the header checked against the data,
// TIFF through libtiff, JPEG and PNG through libjpeg and libpng, BMP by its header.
#include "imagedecoder/ImageDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "ByteFields.h"
#include "RasterDecoders.h"
#include "TiffDecoder.h"

namespace imagedecoder {

namespace {

bool Fits(uint64_t width, uint64_t height) { return width > 0 && height > 0 && width * height <= kMaxPixels; }

// What the header says of the pixels to come, before any of them is decoded.
struct Header {
    bool valid = false;
    uint32_t bitsPerPixel = 8;
    uint32_t resolution = 0;
};

// A BMP whose every stored row lies inside the buffer: uncompressed (or bit fields for 16 and
// 32 bits), rows bottom-up or top-down.
Header BmpHeader(const uint8_t* b, uint32_t size) {
    constexpr uint32_t kFileHeader = 14, kInfoHeader = 40;
    Header header;
    if (size < kFileHeader + kInfoHeader) return header;
    const uint32_t offset = ReadUint32(b + 10), infoSize = ReadUint32(b + 14);
    const int32_t width = ReadInt32(b + 18), height = ReadInt32(b + 22);
    const uint16_t bits = ReadUint16(b + 28);
    const uint32_t compression = ReadUint32(b + 30);
    const uint64_t rows = height < 0 ? static_cast<uint64_t>(-int64_t{height}) : static_cast<uint64_t>(height);
    const bool depth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool coding = compression == 0 || (compression == 3 && (bits == 16 || bits == 32));
    if (infoSize < kInfoHeader || width <= 0 || !Fits(static_cast<uint64_t>(width), rows) || !depth || !coding)
        return header;
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (offset < kFileHeader + infoSize || offset > size || rowBytes * rows > size - offset) return header;
    header.valid = true;
    header.bitsPerPixel = bits == 1 ? 1 : bits > 8 ? 24 : 8;
    const int32_t horizontal = ReadInt32(b + 38), vertical = ReadInt32(b + 42);
    if (horizontal == vertical) header.resolution = DpiFromPelsPerMetre(horizontal);
    return header;
}

// A JPEG's frame header (any SOF marker) found by walking the marker segments.
Header JpegHeader(const uint8_t* b, uint32_t size) {
    Header header;
    uint32_t at = 2;
    while (at + 4 <= size) {
        if (b[at] != 0xFF) return header;
        const uint8_t marker = b[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const uint32_t length = static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > size) return header;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8) return header;
            const uint32_t height = static_cast<uint32_t>(b[at + 5]) << 8 | b[at + 6];
            const uint32_t width = static_cast<uint32_t>(b[at + 7]) << 8 | b[at + 8];
            header.valid = Fits(width, height);
            header.bitsPerPixel = b[at + 9] >= 3 ? 24 : 8;
            return header;
        }
        at += 2 + length;
    }
    return header;
}

// A PNG's image header chunk.
Header PngHeader(const uint8_t* b, uint32_t size) {
    Header header;
    if (size < 33 || std::memcmp(b + 12, "IHDR", 4) != 0) return header;
    const uint32_t width = ReadBigUint32(b + 16), height = ReadBigUint32(b + 20);
    const uint8_t depth = b[24], colour = b[25];
    header.valid = Fits(width, height);
    header.bitsPerPixel = colour == 2 || colour == 3 || colour == 6 ? 24 : depth == 1 ? 1 : 8;
    return header;
}

int Store(Samples& samples, DecodedImage* image) {
    auto* pixels = new (std::nothrow) uint8_t[samples.pixels.size()];
    if (!pixels) return 1;
    std::memcpy(pixels, samples.pixels.data(), samples.pixels.size());
    image->height = samples.height;
    image->width = samples.width;
    image->stride = image->width;
    image->bitsPerPixel = samples.bitsPerPixel;
    image->pixels = pixels;
    return 0;
}

int DecodeRaster(const uint8_t* buffer, uint32_t size, const Header& header,
                 int (*decode)(const uint8_t*, uint32_t, Samples*), DecodedImage* image) {
    Samples samples;
    if (decode(buffer, size, &samples) != 0) return 1;
    // A one-bit image whose palette is not black and white is a two-tone grey image.
    samples.bitsPerPixel = header.bitsPerPixel;
    if (samples.bitsPerPixel == 1 &&
        std::any_of(samples.pixels.begin(), samples.pixels.end(), [](uint8_t v) { return v != 0 && v != 255; }))
        samples.bitsPerPixel = 8;
    const int status = Store(samples, image);
    if (status == 0 && header.resolution) image->resolution = header.resolution;
    return status;
}

}  // namespace

uint32_t DpiFromPelsPerMetre(int32_t pelsPerMetre) {
    switch (pelsPerMetre) {
        case 3937: return 100;
        case 7874: return 200;
        case 11811: return 300;
        case 23640: return 600;
        default: return 0;
    }
}

int LoadImageFromFile(const char* path, DecodedImage* image) {
    if (!path || !image) return 1;
    std::ifstream file(path, std::ios::binary);
    if (!file) return 1;
    const std::vector<uint8_t> encoded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (encoded.size() > INT_MAX) return 1;
    return LoadImageFromBuffer(encoded.data(), static_cast<uint32_t>(encoded.size()), image);
}

int LoadImageFromBuffer(const uint8_t* buffer, uint32_t size, DecodedImage* image) {
    if (!buffer || !image || size < 8 || size > INT_MAX) return 1;
    if (std::memcmp(buffer, "II*\0", 4) == 0 || std::memcmp(buffer, "MM\0*", 4) == 0) {
        Samples samples;
        if (DecodeTiff(buffer, size, &samples) != 0) return 1;
        return Store(samples, image);
    }
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Header header;
    int (*decode)(const uint8_t*, uint32_t, Samples*) = nullptr;
    if (buffer[0] == 'B' && buffer[1] == 'M') header = BmpHeader(buffer, size), decode = DecodeBmp;
    else if (buffer[0] == 0xFF && buffer[1] == 0xD8) header = JpegHeader(buffer, size), decode = DecodeJpeg;
    else if (std::memcmp(buffer, kPng, sizeof kPng) == 0) header = PngHeader(buffer, size), decode = DecodePng;
    if (!header.valid) return 1;
    return DecodeRaster(buffer, size, header, decode, image);
}

void FreeImageBuffMemory(DecodedImage* image) {
    if (!image) return;
    delete[] image->pixels;
    image->pixels = nullptr;
}

}  // namespace imagedecoder
