// Table mappings, saturation and grey-level reduction.
#include "imaging/ToneFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/ImageError.h"

using namespace imaging;

namespace {

uint8_t ClampToByte(double value) { return uint8_t(std::clamp(value, 0.0, 255.0)); }

int Fail(const char* text) {
    SetLastImageError(text);
    return -1;
}

// Builds the view and maps it; -1 when the view fails.
int MapImage(BYTE* dib, const LookUpTable& table) {
    ImageView view;
    if (!MakeImageView(dib, view)) return -1;
    ApplyLookUpTable(view, table);
    return 0;
}

}  // namespace

void ApplyLookUpTable(const ImageView& view, const LookUpTable& table) {
    const size_t bytes = size_t(view.width) * size_t(view.channels);
    for (int y = 0; y < view.height; ++y) {
        uint8_t* row = view.Row(y);
        for (size_t i = 0; i < bytes; ++i) row[i] = table[row[i]];
    }
}

int AdjustBrightnessContrast(BYTE* dib, float brightness, float contrast) {
    if (!(brightness >= -1 && brightness <= 1)) return Fail("Invalid brightness value");
    if (!(contrast >= -1)) return Fail("Invalid contrast value");
    const double k = double(contrast) + 1, offset = double(brightness) * 255 + 0.5;
    LookUpTable table;
    for (int i = 0; i < 256; ++i) {
        double value;
        if (k <= 1) value = (i - 127.5) * k + (offset + 127.5);
        else if (i < 128) value = 127.5 * std::pow(i / 127.5, k) + offset;
        else value = 255 - 127 * std::pow((1 - i / 255.0) * 2, k) + offset;
        table[i] = ClampToByte(std::trunc(value));
    }
    return MapImage(dib, table);
}

int AdjustGamma(BYTE* dib, float gamma) {
    if (!(gamma > 0)) return Fail("Invalid gamma value");
    LookUpTable table;
    table[0] = 0;
    for (int i = 1; i < 256; ++i)
        table[i] = ClampToByte(std::trunc(std::pow(i / 255.0, 1 / double(gamma)) * 255 + 0.5));
    return MapImage(dib, table);
}

int InvertImage(BYTE* dib) {
    LookUpTable table;
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    return MapImage(dib, table);
}

int AdjustSaturation(BYTE* dib, float factor) {
    ImageView view;
    if (!MakeImageView(dib, view)) return -1;
    if (view.channels < 3) return Fail("Unsupported pixel format");
    const int a = int(factor * 256);
    for (int y = 0; y < view.height; ++y) {
        uint8_t* p = view.Row(y);
        for (int x = 0; x < view.width; ++x, p += view.channels) {
            const int grey = (p[0] + 2 * p[1] + p[2]) >> 2;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(grey + a * (p[c] - grey) / 256, 0, 255));
        }
    }
    return 0;
}

int ReduceGrayLevels(const BYTE* dib, BYTE** out, int levels) {
    if (!dib || !out || (levels != 16 && levels != 64)) return 0;
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width <= 0 || header.height <= 0) return 0;
    const size_t offset = DibPixelOffset(header);
    const size_t pixels = header.imageSize ? header.imageSize : size_t(header.width) * size_t(header.height);
    ImageMemory reduced(AllocateImageMemory(offset + pixels));
    if (!reduced) return 0;
    std::memcpy(reduced.get(), dib, offset + pixels);
    const BYTE mask = levels == 16 ? 0xF0 : 0xFC;
    BYTE* p = reduced.get() + offset;
    for (size_t i = 0; i < pixels; ++i) p[i] &= mask;
    *out = reduced.release();
    return 1;
}
