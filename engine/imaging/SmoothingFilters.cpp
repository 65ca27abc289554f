// Smoothing, anticopy, streak removal and UV post-processing.
#include "imaging/SmoothingFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "imaging/ColourSpaces.h"
#include "imaging/ImageError.h"
#include "imaging/ImageView.h"
#include "imaging/ToneFilters.h"
#include "imaging/VectorClones.h"

namespace {

constexpr const char* kUnsupportedFormat = "Unsupported pixel format";

int Fail(const char* text, int result = -1) {
    SetLastImageError(text);
    return result;
}

// A plane of one byte per pixel, rows `stride` apart.
struct Plane {
    uint8_t* pixels;
    int width, height, stride;
    uint8_t* Row(int y) const { return pixels + ptrdiff_t(y) * stride; }
};

// The edge-adaptive kernel of radius r on one plane: each pixel at least r away from every
// border becomes the mean of its window weighted by strength - u |dy| - v |dx| (positive
// weights only), u and v being the vertical and horizontal gradients of the window. Reads an
// untouched copy of the plane.
int SmoothGreyKernel(const Plane& plane, int channels, int radius, int strength) {
    if (radius <= 0) return Fail("fltSize must be >0");
    if (strength <= 0) return Fail("fltStrength must be >0");
    if (channels != 1) return Fail("Only 8 bit grayscale supported");
    const int r = radius, w = plane.width, h = plane.height;
    if (w < 2 * r + 1 || h < 2 * r + 1) return 0;
    std::vector<uint8_t> copy(size_t(w) * h);
    for (int y = 0; y < h; ++y) std::memcpy(&copy[size_t(y) * w], plane.Row(y), size_t(w));
    const double c = 1.0 / double((r + 1) * (2 * r + 1) * r / 2);
    for (int y = r; y < h - r; ++y) {
        uint8_t* out = plane.Row(y);
        for (int x = r; x < w - r; ++x) {
            long gy = 0, gx = 0;
            for (int dy = -r; dy <= r; ++dy) {
                const uint8_t* row = &copy[size_t(y + dy) * w + x];
                for (int dx = -r; dx <= r; ++dx) {
                    gy += dy * row[dx];
                    gx += dx * row[dx];
                }
            }
            const long u = long(std::labs(gy) * c + 0.5), v = long(std::labs(gx) * c + 0.5);
            long sum = 0, weights = 0;
            for (int dy = -r; dy <= r; ++dy) {
                const uint8_t* row = &copy[size_t(y + dy) * w + x];
                for (int dx = -r; dx <= r; ++dx) {
                    const long weight = strength - u * std::abs(dy) - v * std::abs(dx);
                    if (weight <= 0) continue;
                    sum += weight * row[dx];
                    weights += weight;
                }
            }
            if (weights > 0) out[x] = uint8_t(double(sum) / double(weights) + 0.5);
        }
    }
    return 0;
}

// The two colour caches of the colour smoothing, made once for the library's lifetime.
struct SmoothingCaches {
    ColourCacheEntry* forward;
    ColourCacheEntry* backward;
};
const SmoothingCaches& Caches() {
    static const SmoothingCaches caches{CreateColourCache(), CreateColourCache()};
    return caches;
}

// Halves a plane (means of 2 x 2 blocks), smooths it and enlarges it back into its 2 x 2
// blocks; the last row and column of an odd-sized plane keep their values.
int SmoothChroma(const Plane& plane, int radius, int strength) {
    const int halfWidth = plane.width / 2, halfHeight = plane.height / 2;
    std::vector<uint8_t> half(size_t(halfWidth) * halfHeight);
    for (int y = 0; y < halfHeight; ++y)
        for (int x = 0; x < halfWidth; ++x) {
            const uint8_t* a = plane.Row(2 * y) + 2 * x;
            const uint8_t* b = plane.Row(2 * y + 1) + 2 * x;
            half[size_t(y) * halfWidth + x] = uint8_t((a[0] + a[1] + b[0] + b[1] + 2) >> 2);
        }
    if (SmoothGreyKernel({half.data(), halfWidth, halfHeight, halfWidth}, 1, radius, strength) != 0) return -1;
    for (int y = 0; y < 2 * halfHeight; ++y)
        for (int x = 0; x < 2 * halfWidth; ++x) plane.Row(y)[x] = half[size_t(y / 2) * halfWidth + x / 2];
    return 0;
}

// Column gain from its sums and those of up to `window` neighbours on each side.
std::vector<double> GainsFromColumnSums(const ImageView& view, int channel, int window, int darkThreshold) {
    const int w = view.width, h = view.height;
    std::vector<double> sums(w, 0), gains(w, 1);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = view.Row(y) + channel;
        for (int x = 0; x < w; ++x) sums[x] += row[x * view.channels];
    }
    for (int x = 0; x < w; ++x) {
        double neighbours = 0;
        int n = 0;
        for (int j = std::max(0, x - window); j <= std::min(w - 1, x + window); ++j)
            if (j != x) {
                neighbours += sums[j];
                ++n;
            }
        if (neighbours > 0 && n > 0 && sums[x] / h > darkThreshold) gains[x] = neighbours / (n * sums[x]);
    }
    return gains;
}

// Adds to count[x] and sum[x], for x below n, neighbour[x] when it differs from value[x] by
// less than `tolerance`.
SORVEL_VECTOR_CLONES void CountSimilar(const int16_t* __restrict value, const int16_t* __restrict neighbour, int n,
                                       int16_t tolerance, uint16_t* __restrict count, uint16_t* __restrict sum) {
    for (int x = 0; x < n; ++x) {
        const int16_t difference = int16_t(neighbour[x] - value[x]);
        // All ones when similar, else 0: no branch in the loop.
        const uint16_t similar = uint16_t(-int16_t(int16_t(difference < 0 ? -difference : difference) < tolerance));
        count[x] = uint16_t(count[x] - similar);
        sum[x] = uint16_t(sum[x] + (similar & uint16_t(neighbour[x])));
    }
}

// Column gain from the pixels of similar value beside each pixel of the column: each sample's
// neighbours within the window, on both sides, that differ from it by less than the tolerance,
// give it the ratio of their mean to its value; a column's gain is the mean ratio of its samples
// above the dark threshold that have more such neighbours than the window is wide. A row's
// neighbours are counted one distance at a time over the whole row, a distance's pairs at once.
std::vector<double> GainsFromNeighbours(const ImageView& view, int channel, int window, int darkThreshold,
                                        int tolerance) {
    const int w = view.width, h = view.height;
    std::vector<double> totals(w, 0), gains(w, 1);
    std::vector<int> samples(w, 0);
    // Neighbours lie within the row; sums of up to twice kChunk samples fit 16 bits.
    constexpr int kChunk = 128;
    const int reach = std::min(window, w - 1);
    const int16_t limit = int16_t(std::clamp(tolerance, 0, 255));
    std::vector<int16_t> values(w);
    std::vector<uint16_t> count(w), sum(w);
    std::vector<uint32_t> counts(w), sums(w);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = view.Row(y) + channel;
        for (int x = 0; x < w; ++x) values[x] = row[x * view.channels];
        std::fill(counts.begin(), counts.end(), 0u);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int first = 1; first <= reach; first += kChunk) {
            std::fill(count.begin(), count.end(), uint16_t(0));
            std::fill(sum.begin(), sum.end(), uint16_t(0));
            for (int d = first; d <= std::min(reach, first + kChunk - 1); ++d) {
                CountSimilar(values.data(), values.data() + d, w - d, limit, count.data(), sum.data());
                CountSimilar(values.data() + d, values.data(), w - d, limit, count.data() + d, sum.data() + d);
            }
            for (int x = 0; x < w; ++x) {
                counts[x] += count[x];
                sums[x] += sum[x];
            }
        }
        for (int x = 0; x < w; ++x) {
            const int e = values[x];
            const int k = int(counts[x]);
            if (e <= darkThreshold || k <= window) continue;
            totals[x] += double(sums[x]) / (double(e) * k);
            ++samples[x];
        }
    }
    for (int x = 0; x < w; ++x)
        if (samples[x]) gains[x] = totals[x] / samples[x];
    return gains;
}

using Histogram = std::array<size_t, 256>;

Histogram HistogramOf(const ImageView& view) {
    Histogram histogram{};
    const size_t bytes = size_t(view.width) * size_t(view.channels);
    for (int y = 0; y < view.height; ++y)
        for (size_t i = 0; i < bytes; ++i) ++histogram[view.Row(y)[i]];
    return histogram;
}

// One more than the bin at which the count from bin 0 upward reaches `count` (0 for a count
// of 0; the walk ends at bin 254).
int LowCut(const Histogram& histogram, size_t count) {
    if (count == 0) return 0;
    size_t sum = 0;
    int bin = 0;
    for (;; ++bin) {
        sum += histogram[bin];
        if (sum >= count || bin == 254) break;
    }
    return bin + 1;
}
// One less than the bin at which the count from bin 255 downward reaches `count` (255 for a
// count of 0; the walk ends at bin 1).
int HighCut(const Histogram& histogram, size_t count) {
    if (count == 0) return 255;
    size_t sum = 0;
    int bin = 255;
    for (;; --bin) {
        sum += histogram[bin];
        if (sum >= count || bin == 1) break;
    }
    return bin - 1;
}

LookUpTable Stretch(int low, int high) {
    LookUpTable table;
    for (int i = 0; i < 256; ++i) table[i] = i <= low ? 0 : i >= high ? 255 : uint8_t(255 * (i - low) / (high - low));
    return table;
}

}  // namespace

int SmoothImageAdaptive(BYTE* dib, int windowSize, int strength, int chromaStrength) {
    ImageView view;
    if (!MakeImageView(dib, view)) return -1;
    const int radius = windowSize / 2;
    if (view.channels == 1)
        return SmoothGreyKernel({view.pixels, view.width, view.height, view.rowBytes}, 1, radius, strength);
    if (view.channels != 3 && view.channels != 4) return Fail(kUnsupportedFormat);

    const size_t pixels = size_t(view.width) * view.height;
    std::vector<uint8_t> y(pixels), cb(pixels), cr(pixels);
    const SmoothingCaches& caches = Caches();
    ConvertImageToPlanes(view, y.data(), cb.data(), cr.data(), RgbToYCbCrPixel, caches.forward);
    auto plane = [&](std::vector<uint8_t>& p) { return Plane{p.data(), view.width, view.height, view.width}; };
    if (SmoothGreyKernel(plane(y), 1, radius, strength) != 0) return -1;
    if (chromaStrength > 0 &&
        (SmoothChroma(plane(cb), radius, chromaStrength) != 0 || SmoothChroma(plane(cr), radius, chromaStrength) != 0))
        return -1;
    ConvertPlanesToImage(y.data(), cb.data(), cr.data(), view, YCbCrToRgbPixel, caches.backward);
    return 0;
}

int SmoothImage(const BYTE* source, int sourceChannels, int sourceRowBytes, BYTE* destination, int destinationChannels,
                int destinationRowBytes, int width, int height, float strength) {
    if (!source || !destination) return Fail("Image sizes differ", 0);
    if (sourceChannels != destinationChannels || sourceChannels < 1) return Fail("Pixel formats differ", 0);
    const int channels = sourceChannels;
    const int rowBytes = width * channels;
    if (width <= 0 || height <= 0 || sourceRowBytes < rowBytes || destinationRowBytes < rowBytes)
        return Fail("Image sizes differ", 0);
    if (strength == 0) return Fail("fStrength must be >0", 0);
    auto in = [&](int y) { return source + ptrdiff_t(y) * sourceRowBytes; };
    auto out = [&](int y) { return destination + ptrdiff_t(y) * destinationRowBytes; };

    if (strength < 0) {
        // Vertical pass into a work image, then each row horizontally into the destination.
        std::vector<uint8_t> work(size_t(rowBytes) * height);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = &work[size_t(y) * rowBytes];
            if (y < 2 || y >= height - 2) {
                std::memcpy(row, in(y), size_t(rowBytes));
                continue;
            }
            const BYTE *a = in(y - 2), *b = in(y - 1), *c = in(y), *d = in(y + 1), *e = in(y + 2);
            for (int i = 0; i < rowBytes; ++i)
                row[i] = uint8_t((26 * c[i] + 15 * (b[i] + d[i]) + 4 * (a[i] + e[i]) + 32) >> 6);
        }
        const int s = channels;
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = &work[size_t(y) * rowBytes];
            BYTE* to = out(y);
            if (width < 4) {
                std::memcpy(to, p, size_t(rowBytes));
                continue;
            }
            for (int i = 0; i < rowBytes; ++i) {
                const int pixel = i / s;
                if (pixel < 2) to[i] = uint8_t((26 * p[i] + 30 * p[i + s] + 8 * p[i + 2 * s] + 32) >> 6);
                else if (pixel >= width - 2) to[i] = uint8_t((26 * p[i] + 30 * p[i - s] + 8 * p[i - 2 * s] + 32) >> 6);
                else
                    to[i] =
                        uint8_t((26 * p[i] + 15 * (p[i - s] + p[i + s]) + 4 * (p[i - 2 * s] + p[i + 2 * s]) + 32) >> 6);
            }
        }
        return 1;
    }

    // Recursive: e = (e a + p) g both ways along each row, then both ways along each column.
    const float a = strength / 4, g = 1 / (a + 1);
    std::vector<float> work(size_t(rowBytes) * height);
    for (int y = 0; y < height; ++y) {
        const BYTE* p = in(y);
        float* row = &work[size_t(y) * rowBytes];
        for (int c = 0; c < channels; ++c) {
            float e = p[c];
            for (int x = 0; x < width; ++x) row[x * channels + c] = e = (e * a + p[x * channels + c]) * g;
            for (int x = width; x-- > 0;) row[x * channels + c] = e = (e * a + row[x * channels + c]) * g;
        }
    }
    for (int i = 0; i < rowBytes; ++i) {
        float e = work[i];
        for (int y = 0; y < height; ++y)
            work[size_t(y) * rowBytes + i] = e = (e * a + work[size_t(y) * rowBytes + i]) * g;
        for (int y = height; y-- > 0;) {
            e = (e * a + work[size_t(y) * rowBytes + i]) * g;
            out(y)[i] = uint8_t(std::clamp(e + 0.5f, 0.0f, 255.0f));
        }
    }
    return 1;
}

int AnticopyFilter(BYTE* dib, int strength) {
    ImageView view;
    if (!MakeImageView(dib, view)) return -1;
    if (view.channels != 1 && view.channels != 3) return Fail(kUnsupportedFormat);
    const int w = view.width, h = view.height, s = view.channels;
    const size_t rowBytes = size_t(w) * s;
    std::vector<uint8_t> work(rowBytes * h);
    for (int y = 0; y < h; ++y) std::memcpy(&work[y * rowBytes], view.Row(y), rowBytes);
    for (int y = 1; y < h - 1; ++y) {
        uint8_t* out = &work[y * rowBytes];
        for (size_t i = size_t(s); i + size_t(s) < rowBytes; ++i) {
            int d = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const uint8_t* p = view.Row(y + dy) + i;
                d += 2 * p[0] - p[-s] - p[s];
            }
            out[i] = uint8_t(std::max(0, int(view.Row(y)[i]) - ((strength * std::abs(d)) >> 8)));
        }
    }
    for (int y = 0; y < h; ++y) std::memcpy(view.Row(y), &work[y * rowBytes], rowBytes);
    return 0;
}

int RemoveVerticalStreaks(BYTE* dib, int window, int darkThreshold, int tolerance) {
    ImageView view;
    if (!MakeImageView(dib, view)) return -1;
    darkThreshold = std::max(darkThreshold, 0);
    const int channels = view.channels == 1 ? 1 : 3;
    for (int channel = 0; channel < channels; ++channel) {
        const std::vector<double> gains = tolerance > 254
                                              ? GainsFromColumnSums(view, channel, window, darkThreshold)
                                              : GainsFromNeighbours(view, channel, window, darkThreshold, tolerance);
        for (int y = 0; y < view.height; ++y) {
            uint8_t* row = view.Row(y) + channel;
            for (int x = 0; x < view.width; ++x) {
                uint8_t& p = row[x * view.channels];
                p = uint8_t(std::min(255.0, std::trunc(p * gains[x] + 0.5)));
            }
        }
    }
    return 0;
}

int UvPostProcess(BYTE* dib, float darkFraction, float smoothingStrength) {
    ImageView view;
    if (!MakeImageView(dib, view)) return -1;
    if (smoothingStrength == 0) return Fail("fStrength must be >0");
    const size_t count = size_t(view.width) * size_t(view.height) * size_t(view.channels);
    const size_t tail = count / 10000;

    Histogram histogram = HistogramOf(view);
    ApplyLookUpTable(view, Stretch(LowCut(histogram, tail), HighCut(histogram, tail)));
    SmoothImage(view.pixels, view.channels, view.rowBytes, view.pixels, view.channels, view.rowBytes, view.width,
                view.height, smoothingStrength);

    histogram = HistogramOf(view);
    int low;
    if (darkFraction < 0) {
        double sum = 0, weighted = 0;
        for (int i = 0; i < 256; ++i) {
            sum += double(histogram[i]);
            weighted += double(i) * double(histogram[i]);
        }
        low = int(weighted / sum + 0.5);
    } else {
        low = LowCut(histogram, size_t(double(count) * darkFraction + 0.5));
    }
    ApplyLookUpTable(view, Stretch(low, HighCut(histogram, tail)));
    return 0;
}
