// The turns of a native image buffer's lines into the side's native image.
#include "page/images/NativeImage.h"

#include <cstring>

#include "halvo/transfer/HalvoAcquisition.h"
#include "imaging/Dib.h"
#include "page/images/SliceTransfer.h"

namespace page {
namespace {

constexpr uint32_t kSamples = 3;

BYTE Inverted(BYTE value) { return static_cast<BYTE>(255 - value); }

// Row l of the image from line `source` of `samples` samples a pixel: the samples 0, then 1, then
// 2 of every pixel; the turned front takes the samples 2, 1, 0 in reverse pixel order.
void PlanarLine(const BYTE* source, BYTE* row, uint32_t pixels, uint32_t samples, bool turned) {
    for (uint32_t plane = 0; plane < samples; ++plane) {
        const uint32_t sample = turned ? samples - 1 - plane : plane;
        BYTE* out = row + static_cast<size_t>(plane) * pixels;
        for (uint32_t p = 0; p < pixels; ++p) {
            const uint32_t pixel = turned ? pixels - 1 - p : p;
            out[p] = Inverted(source[static_cast<size_t>(samples) * pixel + sample]);
        }
    }
}

// The front's lines from the last; its rows reversed, or the rear's where the sides come mirrored.
void NativeToPlanarLines(const BYTE* lines, BYTE* image, uint32_t lineBytes, uint32_t lineCount, uint32_t samples,
                         bool front, bool mirrored) {
    const uint32_t pixels = lineBytes / samples;
    for (uint32_t l = 0; l < lineCount; ++l) {
        const uint32_t from = front ? lineCount - 1 - l : l;
        PlanarLine(lines + static_cast<size_t>(from) * lineBytes, image + static_cast<size_t>(l) * lineBytes, pixels,
                   samples, front != mirrored);
    }
}

}  // namespace

// Plane k (k = 0, 1, 2) holds sample 2 - k; in it byte (r, c) = ~in[H - 1 - c][3 (P - 1 - r) + s].
bool RotateInvertColourPlanes(const BYTE* lines, BYTE* image, uint32_t lineBytes, uint32_t lineCount) {
    if (lineBytes % kSamples != 0) return false;
    const uint32_t pixels = lineBytes / kSamples;
    for (uint32_t k = 0; k < kSamples; ++k) {
        const uint32_t sample = kSamples - 1 - k;
        BYTE* plane = image + static_cast<size_t>(k) * pixels * lineCount;
        for (uint32_t i = 0; i < lineCount; ++i) {
            const BYTE* line = lines + static_cast<size_t>(i) * lineBytes;
            const uint32_t column = lineCount - 1 - i;
            for (uint32_t p = 0; p < pixels; ++p)
                plane[static_cast<size_t>(pixels - 1 - p) * lineCount + column] = Inverted(line[kSamples * p + sample]);
        }
    }
    return true;
}

bool BuildNativeImage(const BYTE* buffer, const NativeLayout& layout, BYTE* destination, size_t capacity) {
    if (!buffer || !destination) return false;
    imaging::BitmapInfoHeader header = imaging::ReadDibHeader(buffer);
    if (header.bitCount != 8 || header.width <= 0 || header.height <= 0) return false;
    const uint32_t lineBytes = uint32_t(header.width), lineCount = uint32_t(header.height);
    const size_t pixels = size_t(lineBytes) * lineCount;
    // A turned image's rows are the lines: whole 32-bit words, as every DIB row.
    const bool planar = layout.page;
    if (capacity < kNativeHeaderBytes || pixels > capacity - kNativeHeaderBytes) return false;
    if (layout.pixelInterleaved && lineBytes % kSamples != 0) return false;
    if ((planar ? lineBytes : lineCount) % 4 != 0) return false;
    std::memcpy(destination, buffer, kNativeHeaderBytes);
    const BYTE* lines = buffer + kNativeHeaderBytes;
    BYTE* image = destination + kNativeHeaderBytes;
    if (planar) {
        NativeToPlanarLines(lines, image, lineBytes, lineCount, layout.pixelInterleaved ? kSamples : 1, layout.front,
                            layout.mirrored);
        return true;
    }
    if (layout.pixelInterleaved) RotateInvertColourPlanes(lines, image, lineBytes, lineCount);
    else CHalvoAcquisition::RotateInvertGreyImage(layout.front, lines, image, 8, lineBytes, lineCount, lineBytes);
    header.width = int32_t(lineCount);
    header.height = int32_t(lineBytes);
    imaging::WriteDibHeader(destination, header);
    return true;
}

}  // namespace page
