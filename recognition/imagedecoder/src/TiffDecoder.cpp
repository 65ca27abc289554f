// TIFF pages read through libtiff from memory: bilevel and grey pages strip by strip, other kinds
// as RGBA turned into luminance. libtiff's messages stay inside: the caller learns 1.
#include "TiffDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "Luminance.h"
#include "imagedecoder/ImageDecoder.h"

namespace imagedecoder {

namespace {

struct Memory {
    const uint8_t* data;
    toff_t size;
    toff_t position = 0;
};

tsize_t Read(thandle_t handle, tdata_t buffer, tsize_t length) {
    auto* m = static_cast<Memory*>(handle);
    if (length < 0 || m->position >= m->size) return 0;
    const auto count = static_cast<toff_t>(std::min<uint64_t>(static_cast<uint64_t>(length), m->size - m->position));
    std::memcpy(buffer, m->data + m->position, count);
    m->position += count;
    return static_cast<tsize_t>(count);
}
tsize_t Write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto* m = static_cast<Memory*>(handle);
    const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->size;
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    m->position = base + offset;
    return m->position;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return static_cast<Memory*>(handle)->size; }
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

uint8_t LuminanceOf(uint32_t abgr) { return Luminance(TIFFGetR(abgr), TIFFGetG(abgr), TIFFGetB(abgr)); }

// The eight pixels of each byte of a 1-bit row, 255 for a set bit, the first from the high bit.
constexpr std::array<std::array<uint8_t, 8>, 256> kBitPixels = [] {
    std::array<std::array<uint8_t, 8>, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit) table[byte][bit] = (byte >> (7 - bit) & 1) ? 255 : 0;
    return table;
}();

// One row of 1- or 8-bit samples as bytes, 0 black; min-is-white is turned round by a mask. A
// 1-bit row goes a byte (eight pixels) at a time.
void UnpackRow(const uint8_t* line, uint32_t width, uint16_t bits, bool minIsWhite, uint8_t* row) {
    const uint8_t flip = minIsWhite ? 255 : 0;
    if (bits == 1) {
        for (uint32_t x = 0; x < width; x += 8)
            std::memcpy(row + x, kBitPixels[line[x / 8] ^ flip].data(), std::min<uint32_t>(8, width - x));
    } else {
        for (uint32_t x = 0; x < width; ++x) row[x] = line[x] ^ flip;
    }
}

int Decode(TIFF* tiff, Samples* out) {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) return 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels) return 1;
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    const bool plain = samples == 1 && (bits == 1 || bits == 8) && !TIFFIsTiled(tiff) &&
                       (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    if (plain) {
        // Whole strips: some codings (old-style JPEG) decode only that way.
        uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
        const uint64_t lineBytes = (uint64_t{width} * bits + 7) / 8;
        const tmsize_t stripBytes = TIFFStripSize(tiff);
        if (stripBytes <= 0 || static_cast<uint64_t>(stripBytes) < lineBytes) return 1;
        std::vector<uint8_t> strip(static_cast<size_t>(stripBytes));
        for (uint32_t first = 0; first < height; first += rowsPerStrip) {
            const uint32_t rows = std::min(rowsPerStrip, height - first);
            const tmsize_t read =
                TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, first, 0), strip.data(), stripBytes);
            if (read < 0 || static_cast<uint64_t>(read) < rows * lineBytes) return 1;
            for (uint32_t r = 0; r < rows; ++r)
                UnpackRow(&strip[static_cast<size_t>(r * lineBytes)], width, bits, minIsWhite,
                          &out->pixels[static_cast<size_t>(first + r) * width]);
        }
        out->bitsPerPixel = bits == 1 ? 1 : 8;
        return 0;
    }
    // Left unset: libtiff writes every pixel of an image it reads, and stops at the first strip or
    // tile it cannot read (that image is refused, as in the plain path).
    const size_t count = static_cast<size_t>(width) * height;
    const auto rgba = std::make_unique_for_overwrite<uint32_t[]>(count);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, rgba.get(), ORIENTATION_TOPLEFT, 1)) return 1;
    std::transform(rgba.get(), rgba.get() + count, out->pixels.begin(), LuminanceOf);
    out->bitsPerPixel = samples >= 3 || photometric == PHOTOMETRIC_PALETTE ? 24 : 8;
    return 0;
}

}  // namespace

int DecodeTiff(const uint8_t* buffer, uint32_t size, Samples* out) {
    Memory memory{buffer, size};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return 1;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxPixels * 4));
    TIFF* tiff = TIFFClientOpenExt("memory", "rm", &memory, Read, Write, Seek, Close, Size, nullptr, nullptr, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) return 1;
    int status = 1;
    try {
        status = Decode(tiff, out);
    } catch (...) {
        status = 1;
    }
    TIFFClose(tiff);
    return status;
}

}  // namespace imagedecoder
