// Colour-space routines and the drivers that run them over images, planes and the cache.
#include "imaging/ColourSpaces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "imaging/ImageError.h"

namespace {

constexpr const char* kUnsupportedFormat = "Unsupported pixel format";
constexpr const char* kSizesDiffer = "Image sizes differ";
constexpr const char* kInvalidSize = "Invalid image size";

constexpr double kPi = 3.14159265358979323846;

uint8_t ToByte(double value) { return static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0)); }

int Fail(const char* text) {
    SetLastImageError(text);
    return 0;
}

bool HasPixels(const ImageView& view) { return view.pixels && view.width > 0 && view.height > 0; }

// Converts the three bytes at `in` into `out`, through the cache when there is one. An entry
// is read and written as one 32-bit value, so threads that fill one cache at once never see
// a half-written entry.
inline void Convert(const uint8_t* in, uint8_t* out, PixelRoutine routine, ColourCacheEntry* cache) {
    if (!cache) {
        routine(in, out);
        return;
    }
    std::atomic_ref<ColourCacheEntry> entry(cache[in[0] | (in[1] << 8) | (in[2] << 16)]);
    ColourCacheEntry value = entry.load(std::memory_order_relaxed);
    if (!(value >> 24)) {
        uint8_t converted[3];
        routine(in, converted);
        value = converted[0] | (converted[1] << 8) | (converted[2] << 16) | (1u << 24);
        entry.store(value, std::memory_order_relaxed);
    }
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value >> 16);
}

}  // namespace

void RgbToYCbCrPixel(const uint8_t* bgr, uint8_t* yCbCr) {
    const double b = bgr[0], g = bgr[1], r = bgr[2];
    yCbCr[0] = ToByte(0.587 * g + 0.299 * r + 0.114 * b + 0.5);
    yCbCr[1] = ToByte(0.5 * b - (0.16875 * r + 0.33126 * g) + 128);
    yCbCr[2] = ToByte(0.5 * r - 0.41869 * g - 0.08131 * b + 128);
}

void YCbCrToRgbPixel(const uint8_t* yCbCr, uint8_t* bgr) {
    const double y = yCbCr[0], cb = yCbCr[1], cr = yCbCr[2];
    bgr[0] = ToByte(1.7720025051 * cb + y - 225.93545114 + 0.5);
    bgr[1] = ToByte(y - 0.34413312943 * cb - 0.71414287327 * cr + 134.93019034 + 0.5);
    bgr[2] = ToByte(1.4019975861 * cr + y - 178.75378027 + 0.5);
}

void RgbToHsiPixel(const uint8_t* bgr, uint8_t* hsi) {
    const int blue = bgr[0], green = bgr[1], red = bgr[2];
    const auto intensity = static_cast<uint8_t>(float(red + blue + green) / 3.0f + 0.5f);
    hsi[0] = hsi[1] = 0;
    hsi[2] = intensity;
    if (intensity == 0) return;
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const auto saturation = static_cast<uint8_t>(255.5 - 3.0 * std::min({red, green, blue}) / (r + g + b));
    hsi[1] = saturation;
    if (saturation == 0) return;
    const double c = ((r - g) + (r - b)) * 0.5 / std::sqrt((g - b) * (r - b) + (r - g) * (r - g));
    const double theta = c <= -1 ? kPi : c >= 1 ? 0 : std::acos(c);
    const double hue = g < b ? 2 * kPi - theta : theta;
    hsi[0] = static_cast<uint8_t>(hue * 40.58451 + 0.5);
}

void HsiToRgbPixel(const uint8_t* hsi, uint8_t* bgr) {
    constexpr double kRadiansPerStep = 0.024639944;  // 85 steps = 120 degrees
    const int hue = hsi[0];
    const double s = hsi[1] / 255.0, intensity = hsi[2];
    // The colour that leads the hue's third gets 1 + s cos(a) / cos(60 degrees - a), the one
    // behind it 1 - s, the third the rest of 3.
    auto lead = [s](int steps) {
        const double a = steps * kRadiansPerStep;
        return 1 + s * std::cos(a) / std::cos(kPi / 3 - a);
    };
    double red, green, blue;
    if (hue <= 85) {
        red = lead(hue);
        blue = 1 - s;
        green = 3 - (red + blue);
    } else if (hue < 170) {
        green = lead(hue - 85);
        red = 1 - s;
        blue = 3 - (green + red);
    } else {
        blue = lead(hue - 170);
        green = 1 - s;
        red = 3 - (green + blue);
    }
    bgr[0] = ToByte(intensity * blue + 0.5);
    bgr[1] = ToByte(intensity * green + 0.5);
    bgr[2] = ToByte(intensity * red + 0.5);
}

void NegativePixel(const uint8_t* in, uint8_t* out) {
    out[0] = uint8_t(255 - in[0]);
    out[1] = uint8_t(255 - in[1]);
    out[2] = uint8_t(255 - in[2]);
}

ColourCacheEntry* CreateColourCache() {
    return static_cast<ColourCacheEntry*>(std::calloc(size_t{1} << 24, sizeof(ColourCacheEntry)));
}

void FreeColourCache(ColourCacheEntry* cache) { std::free(cache); }

int ConvertImageColours(const ImageView& source, const ImageView& destination, PixelRoutine routine,
                        ColourCacheEntry* cache) {
    if (source.channels <= 2 || destination.channels <= 2) return Fail(kUnsupportedFormat);
    if (source.width != destination.width || source.height != destination.height) return Fail(kSizesDiffer);
    if (!HasPixels(source) || !destination.pixels) return Fail(kInvalidSize);
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.pixels + ptrdiff_t(y) * source.rowBytes;
        uint8_t* out = destination.pixels + ptrdiff_t(y) * destination.rowBytes;
        for (int x = 0; x < source.width; ++x, in += source.channels, out += destination.channels)
            Convert(in, out, routine, cache);
    }
    return 1;
}

int ConvertImageToPlanes(const ImageView& source, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                         PixelRoutine routine, ColourCacheEntry* cache) {
    if (source.channels != 3 && source.channels != 4) return Fail(kUnsupportedFormat);
    if (!HasPixels(source) || !plane0 || !plane1 || !plane2) return Fail(kInvalidSize);
    size_t i = 0;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.pixels + ptrdiff_t(y) * source.rowBytes;
        for (int x = 0; x < source.width; ++x, in += source.channels, ++i) {
            uint8_t out[3];
            Convert(in, out, routine, cache);
            plane0[i] = out[0];
            plane1[i] = out[1];
            plane2[i] = out[2];
        }
    }
    return 1;
}

int ConvertPlanesToImage(const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                         const ImageView& destination, PixelRoutine routine, ColourCacheEntry* cache) {
    if (destination.channels != 3 && destination.channels != 4) return Fail(kUnsupportedFormat);
    if (!HasPixels(destination) || !plane0 || !plane1 || !plane2) return Fail(kInvalidSize);
    size_t i = 0;
    for (int y = 0; y < destination.height; ++y) {
        uint8_t* out = destination.pixels + ptrdiff_t(y) * destination.rowBytes;
        for (int x = 0; x < destination.width; ++x, out += destination.channels, ++i) {
            const uint8_t in[3] = {plane0[i], plane1[i], plane2[i]};
            Convert(in, out, routine, cache);
        }
    }
    return 1;
}
