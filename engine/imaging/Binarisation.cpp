// Adaptive and Otsu binarisation and speck removal over packed DIBs.
#include "imaging/Binarisation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imaging/ImageView.h"

using namespace imaging;
using namespace imaging::bitonal;

namespace {

constexpr int kMaxSpeed = 10;
constexpr int kSymmetricSpeeds = 256;

// Samples in memory order (the bottom image row first), rows `stride` bytes apart.
struct Samples {
    const BYTE* pixels;
    size_t stride;
    uint32_t width, height;
    const BYTE* Row(uint32_t y) const { return pixels + size_t(y) * stride; }
};

// Reads the samples of an 8-bit DIB whose pixels lie `pixelOffset` bytes in; false for an
// empty image or rows that overrun its image size.
bool ReadGrey(const BYTE* dib, size_t pixelOffset, Samples& samples) {
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width <= 0 || header.height <= 0) return false;
    const size_t width = size_t(header.width), height = size_t(header.height);
    const size_t imageSize = header.imageSize ? header.imageSize : width * height;
    samples = {dib + pixelOffset, imageSize / height, uint32_t(width), uint32_t(height)};
    return samples.stride >= width;
}

// The background filter in fixed point with 10 fractional bits: one step with sample x is
// f + (x - R(f)) x 2^speed with R(f) = (f + 512) >> 10.
struct Filter {
    int32_t speed;
    static int32_t Rounded(int32_t f) { return (f + 512) >> 10; }
    int32_t Step(int32_t f, int32_t x) const { return f + ((x - Rounded(f)) << speed); }
};

// T[i] = i x level / (level + 1), rounded down: a pixel is white when it is at least T of its
// background. Computed as (i x level x reciprocal) >> 16, which is exact for i up to 255 and
// levels up to 9 and lets the threshold loops run in vector lanes.
struct ThresholdScale {
    int32_t level, reciprocal;
    explicit ThresholdScale(int32_t l) : level(l), reciprocal((65536 + l) / (l + 1)) {}
    int32_t operator()(int32_t background) const {
        return (std::clamp(background, 0, 255) * level * reciprocal) >> 16;
    }
};

template <typename T>
T* Words(const ImageMemory& memory) {
    return reinterpret_cast<T*>(memory.get());
}

// Row pass of the forward filter over `count` rows at once (independent chains that the
// processor runs side by side): a warm-up over pixels 1.. of each row, then the pass from
// pixel 0 that stores the rounded background.
template <int count>
void SmoothRowsForward(const Samples& in, uint32_t firstRow, BYTE* work, Filter filter) {
    const uint32_t width = in.width;
    const BYTE* rows[count];
    BYTE* outs[count];
    int32_t f[count];
    for (int k = 0; k < count; ++k) {
        rows[k] = in.Row(firstRow + k);
        outs[k] = work + size_t(firstRow + k) * width;
        f[k] = rows[k][0] << 10;
    }
    for (uint32_t x = 1; x < width; ++x)
        for (int k = 0; k < count; ++k) f[k] = filter.Step(f[k], rows[k][x]);
    for (uint32_t x = 0; x < width; ++x)
        for (int k = 0; k < count; ++k) {
            f[k] = filter.Step(f[k], rows[k][x]);
            outs[k][x] = BYTE(Filter::Rounded(f[k]));
        }
}

// Row pass of the symmetric filter: forward and backward states, each after its own warm-up,
// averaged.
void SmoothRowSymmetric(const BYTE* row, uint32_t width, BYTE* out, int32_t* forward, Filter filter) {
    int32_t f = row[0] << 10;
    for (uint32_t x = 1; x < width; ++x) f = filter.Step(f, row[x]);
    for (uint32_t x = 0; x < width; ++x) forward[x] = f = filter.Step(f, row[x]);
    int32_t b = row[width - 1] << 10;
    for (uint32_t x = width - 1; x-- > 0;) b = filter.Step(b, row[x]);
    for (uint32_t x = width; x-- > 0;) {
        b = filter.Step(b, row[x]);
        out[x] = BYTE((forward[x] + b + 1024) / 2048);
    }
}

// Runs the adaptive threshold and calls sink(y, white) for every memory row, white[x] being
// 1 for a white pixel and 0 for a black one. False without memory.
template <typename Sink>
bool AdaptiveThreshold(const Samples& in, int level, int speed, Sink sink) {
    const bool symmetric = speed >= kSymmetricSpeeds;
    if (symmetric) speed %= 32;
    const Filter filter{std::clamp(speed, 0, kMaxSpeed)};
    const ThresholdScale threshold(level);
    const uint32_t width = in.width, height = in.height;
    const size_t pixels = size_t(width) * height;

    ImageMemory work(AllocateImageMemory(pixels));
    ImageMemory forwardStates(symmetric ? AllocateImageMemory(sizeof(int32_t) * pixels) : nullptr);
    if (!work || (symmetric && !forwardStates)) return false;
    BYTE* background = work.get();
    std::vector<int32_t> f(width), rowStates(symmetric ? width : 0);
    std::vector<BYTE> flags(width);

    uint32_t y = 0;
    if (symmetric) {
        for (; y < height; ++y)
            SmoothRowSymmetric(in.Row(y), width, background + size_t(y) * width, rowStates.data(), filter);
    } else {
        for (; y + 8 <= height; y += 8) SmoothRowsForward<8>(in, y, background, filter);
        for (; y < height; ++y) SmoothRowsForward<1>(in, y, background, filter);
    }
    auto workRow = [&](uint32_t row) { return background + size_t(row) * width; };
    // One pass of the filter down (or up) the columns, all side by side.
    auto columnStep = [&](std::vector<int32_t>& states, uint32_t row) {
        const BYTE* samples = workRow(row);
        for (uint32_t x = 0; x < width; ++x) states[x] = filter.Step(states[x], samples[x]);
    };
    auto startColumns = [&](std::vector<int32_t>& states, uint32_t row) {
        for (uint32_t x = 0; x < width; ++x) states[x] = workRow(row)[x] << 10;
    };

    startColumns(f, 0);
    for (y = 1; y < height; ++y) columnStep(f, y);
    if (!symmetric) {
        for (y = 0; y < height; ++y) {
            columnStep(f, y);
            const BYTE* grey = in.Row(y);
            for (uint32_t x = 0; x < width; ++x) flags[x] = grey[x] >= threshold(f[x] / 1024);
            sink(y, flags.data());
        }
        return true;
    }
    // Symmetric: the forward state of every pixel, then the backward pass combines them.
    int32_t* forward = Words<int32_t>(forwardStates);
    for (y = 0; y < height; ++y) {
        columnStep(f, y);
        std::memcpy(forward + size_t(y) * width, f.data(), sizeof(int32_t) * width);
    }
    std::vector<int32_t>& b = rowStates;
    startColumns(b, height - 1);
    for (y = height - 1; y-- > 0;) columnStep(b, y);
    for (y = height; y-- > 0;) {
        columnStep(b, y);
        const BYTE* grey = in.Row(y);
        const int32_t* states = forward + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) flags[x] = grey[x] >= threshold((states[x] + b[x] + 1024) / 2048);
        sink(y, flags.data());
    }
    return true;
}

// Packs 0/1 flags eight to a byte from the most significant bit; the last byte's unused bits
// and the rest of the row stay 0.
void PackRow(const BYTE* flags, uint32_t width, BYTE* row, size_t rowBytes) {
    uint32_t x = 0;
    size_t i = 0;
    for (; x + 8 <= width; x += 8, ++i) {
        uint64_t eight;
        std::memcpy(&eight, flags + x, 8);
        row[i] = BYTE((eight * 0x8040201008040201ull) >> 56);
    }
    if (x < width) {
        BYTE last = 0;
        for (int bit = 7; x < width; ++x, --bit) last = BYTE(last | (flags[x] << bit));
        row[i++] = last;
    }
    std::memset(row + i, 0, rowBytes - i);
}

// Header {grey header, bit count 1, image size of the rows} and palette {black, white}.
size_t WriteBitonalHeader(const BYTE* grey, BYTE* bitonal, uint32_t height, size_t rowBytes) {
    BitmapInfoHeader header = ReadDibHeader(grey);
    header.bitCount = 1;
    header.imageSize = uint32_t(height * rowBytes);
    // A count of palette entries beyond two would make readers look for pixels elsewhere.
    if (header.colorsUsed > 2) header.colorsUsed = 0;
    if (header.colorsImportant > 2) header.colorsImportant = 0;
    WriteDibHeader(bitonal, header);
    static constexpr BYTE kPalette[kPaletteSize] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(bitonal + kDibHeaderSize, kPalette, kPaletteSize);
    return kPixelOffset + header.imageSize;
}

// The grey DIB takes the bitonal DIB's header, or the whole bitonal DIB.
void RewriteGrey(BYTE* grey, const BYTE* bitonal, size_t length, bool copyBack) {
    std::memcpy(grey, bitonal, copyBack ? length : kDibHeaderSize);
}

// One connected search of RemoveSpotNoise: the pixels of the speck found so far and the
// state of every pixel (0 unseen, kInSpeck in the current list, kLarge part of a speck known
// to reach the size).
class SpeckSearch {
public:
    static constexpr BYTE kInSpeck = 1;
    static constexpr BYTE kLarge = 2;

    SpeckSearch(BYTE* pixels, uint32_t width, uint32_t height, size_t stride, BYTE* state)
        : pixels_(pixels), width_(width), height_(height), stride_(stride), state_(state) {}

    bool Black(uint32_t x, uint32_t y) const { return !(pixels_[y * stride_ + x / 8] & (0x80 >> (x & 7))); }
    bool Seen(uint32_t x, uint32_t y) const { return state_[size_t(y) * width_ + x] != 0; }

    // Gathers the speck of the black pixel (x, y) until it reaches `maxSize` pixels or meets
    // a large speck; a smaller one turns white.
    void Visit(uint32_t x, uint32_t y, size_t maxSize) {
        speck_.clear();
        Add(x, y);
        bool large = speck_.size() >= maxSize;
        for (size_t next = 0; next < speck_.size() && !large; ++next) {
            const uint32_t px = speck_[next].x, py = speck_[next].y;
            static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                                   {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
            for (const auto& offset : kOffsets) {
                const int64_t nx = int64_t(px) + offset[1], ny = int64_t(py) + offset[0];
                if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
                if (!Black(uint32_t(nx), uint32_t(ny))) continue;
                const BYTE state = state_[size_t(ny) * width_ + size_t(nx)];
                if (state == kInSpeck) continue;
                if (state == kLarge || (Add(uint32_t(nx), uint32_t(ny)), speck_.size() >= maxSize)) {
                    large = true;
                    break;
                }
            }
        }
        for (const Pixel& p : speck_) {
            state_[size_t(p.y) * width_ + p.x] = large ? kLarge : 0;
            if (!large) pixels_[p.y * stride_ + p.x / 8] |= BYTE(0x80 >> (p.x & 7));
        }
    }

private:
    struct Pixel {
        uint32_t x, y;
    };
    void Add(uint32_t x, uint32_t y) {
        state_[size_t(y) * width_ + x] = kInSpeck;
        speck_.push_back({x, y});
    }

    BYTE* pixels_;
    uint32_t width_, height_;
    size_t stride_;
    BYTE* state_;
    std::vector<Pixel> speck_;
};

}  // namespace

namespace imaging::bitonal {

int WriteAdaptiveBitonal(const BYTE* grey, BYTE* bitonal, int level, int speed, bool alignedRows) {
    if (!grey || !bitonal) return kNoImage;
    if (level < kMinLevel || level > kMaxLevel) return kOutOfRange;
    Samples in;
    if (!ReadGrey(grey, kGreyDibPixelOffset, in)) return kEmptyImage;
    const size_t rowBytes = RowBytes(in.width, alignedRows);
    BYTE* rows = bitonal + kPixelOffset;
    const bool done = AdaptiveThreshold(in, level, speed, [&](uint32_t y, const BYTE* white) {
        PackRow(white, in.width, rows + size_t(y) * rowBytes, rowBytes);
    });
    if (!done) return kNoMemory;
    return int(WriteBitonalHeader(grey, bitonal, in.height, rowBytes));
}

}  // namespace imaging::bitonal

int BinarizeGrayDib(BYTE* dib, BYTE* bitonal, int level, int speed, BOOL alignedRows, BOOL copyBack) {
    const int length = WriteAdaptiveBitonal(dib, bitonal, level, speed, alignedRows);
    if (length > 0) RewriteGrey(dib, bitonal, size_t(length), copyBack);
    return length;
}

int RemoveSpotNoise(BYTE* dib, int maxSize) {
    if (!dib || maxSize <= 1) return 0;
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width < 3 || header.height < 3) return 0;
    const uint32_t width = uint32_t(header.width), height = uint32_t(header.height);
    const size_t stride = RowBytes(width, true);
    BYTE* pixels = dib + kPixelOffset;
    ImageMemory state(AllocateImageMemory(size_t(width) * height));
    if (!state) return 0;
    SpeckSearch search(pixels, width, height, stride, state.get());
    for (uint32_t y = 1; y + 1 < height; ++y) {
        const BYTE* row = pixels + y * stride;
        for (uint32_t x = 1; x + 1 < width; ++x) {
            if (row[x / 8] == 0xFF) {  // eight white pixels
                x |= 7;
                continue;
            }
            if (search.Black(x, y) && !search.Seen(x, y)) search.Visit(x, y, size_t(maxSize));
        }
    }
    return 0;
}

int BinarizeOtsu(BYTE* dib, BYTE* bitonal, int percentage, BOOL alignedRows, BOOL copyBack) {
    Samples in;
    if (!dib || !bitonal || !ReadGrey(dib, DibPixelOffset(ReadDibHeader(dib)), in)) return 0;
    std::array<double, 256> histogram{};
    for (uint32_t y = 0; y < in.height; ++y)
        for (uint32_t x = 0; x < in.width; ++x) histogram[in.Row(y)[x]] += 1;
    const double total = double(in.width) * in.height;
    double meanTotal = 0;
    for (int i = 0; i < 256; ++i) meanTotal += i * (histogram[i] / total);
    double weight = 0, mean = 0, best = -4500;
    int bestThreshold = 0;
    for (int t = 0; t < 255; ++t) {
        const double p = histogram[t] / total;
        weight += p;
        mean += t * p;
        const double variance =
            (weight == 0 || weight == 1) ? 0 : (meanTotal * weight - mean) * (meanTotal * weight - mean) / (weight * (1 - weight));
        if (variance > best) {
            best = variance;
            bestThreshold = t;
        }
    }
    const int threshold = int(bestThreshold - percentage / 100.0 * bestThreshold);
    const size_t rowBytes = RowBytes(in.width, alignedRows);
    std::vector<BYTE> white(in.width);
    for (uint32_t y = 0; y < in.height; ++y) {
        const BYTE* grey = in.Row(y);
        for (uint32_t x = 0; x < in.width; ++x) white[x] = grey[x] > threshold;
        PackRow(white.data(), in.width, bitonal + kPixelOffset + size_t(y) * rowBytes, rowBytes);
    }
    const size_t length = WriteBitonalHeader(dib, bitonal, in.height, rowBytes);
    if (copyBack) RewriteGrey(dib, bitonal, length, true);
    return 0;
}

int AdaptiveThresholdWindowToBytes(const BYTE* pixels, int width, int height, int stride, int firstColumn,
                                   int columns, BYTE* out, int level, int speed) {
    if (!pixels || !out) return kNoImage;
    if (level < kMinLevel || level > kMaxLevel) return kOutOfRange;
    if (width <= 0 || height <= 0 || stride < width || columns <= 0 || firstColumn < 0 ||
        int64_t(firstColumn) + columns > width)
        return kEmptyImage;
    const Samples band{pixels + firstColumn, size_t(stride), uint32_t(columns), uint32_t(height)};
    const bool done = AdaptiveThreshold(band, level, speed, [&](uint32_t y, const BYTE* white) {
        BYTE* row = out + size_t(y) * size_t(columns);
        for (int x = 0; x < columns; ++x) row[x] = BYTE(white[x] ? 255 : 0);
    });
    return done ? 0 : kNoMemory;
}

int AdaptiveThresholdToBytes(const BYTE* pixels, int width, int height, int stride, BYTE* out, int level, int speed) {
    return AdaptiveThresholdWindowToBytes(pixels, width, height, stride, 0, width, out, level, speed);
}
