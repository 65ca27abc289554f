// Generated test images, packed DIBs, and independent decoders (libjpeg, libpng) for the
// imaging tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A deterministic image: smooth shading, dark strokes like printed text, and a little noise.
// `channels` 1 gives grey samples, 3 gives blue, green, red pixels. Rows top to bottom.
std::vector<uint8_t> MakeScene(uint32_t width, uint32_t height, int channels, uint32_t seed = 1);
// Uniformly random samples.
std::vector<uint8_t> MakeNoise(size_t count, uint32_t seed = 7);

// How a packed DIB is laid out: bits per pixel (1, 8 or 24), resolution, and whether its rows are
// padded to 4 bytes (the engine's own DIBs are not). 8-bit DIBs carry the 1024-byte grey palette,
// 1-bit ones black then white, 24-bit ones none.
struct DibFormat {
    int bitCount = 8;
    int32_t pelsPerMeter = 7874;
    bool paddedRows = false;
};
// The bytes of one row, padding included, and the offset of the first row's pixels.
size_t DibRowBytes(uint32_t width, const DibFormat& format);
size_t DibPixelOffset(const DibFormat& format);
// A packed DIB whose every pixel byte (padding included) is `value`.
std::vector<uint8_t> UniformDib(uint32_t width, uint32_t height, uint8_t value, const DibFormat& format = {});
// A packed DIB whose byte x of row y, in memory order (bottom row first, padding included), is
// fill(x, y).
template <typename Fill>
std::vector<uint8_t> FilledDib(uint32_t width, uint32_t height, Fill fill, const DibFormat& format = {}) {
    std::vector<uint8_t> dib = UniformDib(width, height, 0, format);
    const size_t offset = DibPixelOffset(format), rowBytes = DibRowBytes(width, format);
    for (uint32_t y = 0; y < height; ++y)
        for (size_t x = 0; x < rowBytes; ++x) dib[offset + y * rowBytes + x] = uint8_t(fill(int(x), int(y)));
    return dib;
}
// A packed DIB (8 or 24 bits, unpadded) of rows given top to bottom. `imageSize` overrides the
// header's image size field when not negative.
std::vector<uint8_t> MakeDib(const std::vector<uint8_t>& topDownRows, uint32_t width, uint32_t height, int bitCount,
                             int64_t imageSize = -1, int32_t pelsPerMeter = 7874);
// A BMP file image (file header, DIB header, palette for 8 bits, rows bottom-up padded to 4).
std::vector<uint8_t> MakeBmpFile(const std::vector<uint8_t>& topDownRows, uint32_t width, uint32_t height,
                                 int bitCount);
// A BMP file image of a packed DIB of 1, 8 or 24 bits: the file header, then the DIB as it is.
std::vector<uint8_t> BmpFileOfDib(const std::vector<uint8_t>& dib);
// The rows of an 8-bit packed DIB in memory order (bottom row first) and its header fields.
struct DibInfo {
    int32_t width, height;
    uint16_t bitCount;
    uint32_t imageSize;
    int32_t xPelsPerMeter;
};
DibInfo InfoOf(const uint8_t* dib);

struct Decoded {
    bool ok = false;
    int warnings = 0;
    uint32_t width = 0, height = 0;
    int components = 0;
    std::vector<uint8_t> pixels;        // top to bottom; grey, or red, green, blue
    uint16_t quantisation[2][64] = {};  // natural order
    int densityX = 0, densityY = 0;
};
// Decodes with libjpeg; RGB output for colour streams.
Decoded DecodeJpeg(const uint8_t* data, size_t size);
inline Decoded DecodeJpeg(const std::vector<uint8_t>& stream) { return DecodeJpeg(stream.data(), stream.size()); }
// The quantised DCT coefficients libjpeg reads, per component: blocks row by row, each in
// natural order.
std::vector<std::vector<int16_t>> ReadJpegCoefficients(const uint8_t* data, size_t size);

// libjpeg's own baseline encoding (accurate DCT, 4:2:0 for colour) of grey or RGB samples.
std::vector<uint8_t> EncodeWithLibjpeg(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                                       int components, int quality);

// Decodes a PNG with libpng into grey or RGB samples, top to bottom.
Decoded DecodePng(const uint8_t* data, size_t size, bool colour);
// Reads a BMP file image of 8 or 24 bits (rows bottom-up, padded to 4 bytes or, as the
// image size says, unpadded) into grey or RGB samples, top to bottom; not ok for anything
// else or a file shorter than its header says.
Decoded DecodeBmp(const uint8_t* data, size_t size);

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// Blue, green, red pixels as red, green, blue.
std::vector<uint8_t> BgrToRgb(const std::vector<uint8_t>& bgr);

// The streams of a PDF file that inflate with zlib, inflated.
std::vector<std::string> InflatedPdfStreams(const uint8_t* pdf, size_t size);

// Runs a command and returns its standard output; `status` gets its exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

}  // namespace fixtures
