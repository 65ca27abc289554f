// Native-image converters: sample groups of each row into grey or blue-green-red pixels.
#include "compression/NativeConverters.h"

#include <cstring>
#include <utility>
#include <vector>

namespace compression {
namespace {

constexpr size_t kGroup = 3;  // bytes of one pixel's samples

// A new BMP file image of `width` x `height` pixels at `dpi`, rows of `rowBytes` (0: unpadded);
// the pixel rows (zero-filled), or null.
BYTE* NewBmp(BmpImage& out, uint16_t bitCount, uint32_t width, uint32_t height, uint32_t dpi, size_t rowBytes = 0) {
    if (rowBytes == 0) rowBytes = size_t(width) * (bitCount / 8);
    const size_t palette = imaging::PaletteSize(bitCount);
    const size_t pixelOffset = imaging::kBmpFileHeaderSize + imaging::kDibHeaderSize + palette;
    const size_t size = pixelOffset + rowBytes * height;
    if (width == 0 || height == 0 || size > UINT32_MAX) return nullptr;
    imaging::WorkMemory file = imaging::NewWorkMemory(size);
    if (!file) return nullptr;
    BYTE* bytes = file.get();
    bytes[0] = 'B';
    bytes[1] = 'M';
    const uint32_t fileSize = uint32_t(size), offset = uint32_t(pixelOffset);
    std::memcpy(bytes + 2, &fileSize, 4);
    std::memcpy(bytes + 10, &offset, 4);
    imaging::BitmapInfoHeader header;
    header.width = int32_t(width);
    header.height = int32_t(height);
    header.bitCount = bitCount;
    header.imageSize = uint32_t(rowBytes * height);
    header.xPelsPerMeter = header.yPelsPerMeter = PelsPerMetreOf(dpi);
    imaging::WriteDibHeader(bytes + imaging::kBmpFileHeaderSize, header);
    if (palette) imaging::WriteGreyPalette(bytes + imaging::kBmpFileHeaderSize + imaging::kDibHeaderSize);
    out.file = std::move(file);
    out.size = size;
    return out.file.get() + pixelOffset;
}

// An 8-bit native image with its row length W in bytes, and the bytes of a row from `offset`.
bool ReadNative(const BYTE* image, int offset, DibLayout& layout, size_t& available) {
    if (!ReadDibLayout(image, layout) || layout.header.bitCount != 8 || offset < 0) return false;
    const size_t width = size_t(layout.header.width);
    if (size_t(offset) >= width) return false;
    available = width - size_t(offset);
    return true;
}

// Where red lies in a group of the side: the last byte on the front, the first on the rear;
// green is the middle byte and blue the other end.
inline size_t RedByte(bool front) { return front ? 2 : 0; }

// The grey value is 0.587 x green + 0.299 x red + 0.114 x blue in double precision, summed
// in that order and truncated; the three products, one table per colour, are the same
// doubles as those computed pixel by pixel.
struct LuminanceTerms {
    double green[256], red[256], blue[256];
};
const LuminanceTerms& Terms() {
    static const LuminanceTerms terms = [] {
        LuminanceTerms t;
        for (int v = 0; v < 256; ++v) {
            t.green[v] = 0.587 * v;
            t.red[v] = 0.299 * v;
            t.blue[v] = 0.114 * v;
        }
        return t;
    }();
    return terms;
}

// One output row of the channel forms from `width` groups: one byte of each group, or its
// grey value. The choice is made once per row, so that each loop is a plain one.
void ChannelRow(const BYTE* groups, BYTE* target, uint32_t width, int channel, bool front) {
    const size_t red = RedByte(front), blue = 2 - red;
    size_t pick;
    switch (channel) {
        case kChannelRed: pick = red; break;
        case kChannelGreen: pick = 1; break;
        case kChannelBlue: pick = blue; break;
        default: {
            const LuminanceTerms& terms = Terms();
            for (uint32_t x = 0; x < width; ++x) {
                const BYTE* g = groups + x * kGroup;
                target[x] = BYTE(terms.green[g[1]] + terms.red[g[red]] + terms.blue[g[blue]]);
            }
            return;
        }
    }
    for (uint32_t x = 0; x < width; ++x) target[x] = groups[x * kGroup + pick];
}

// The 2 x 2 block means, byte position by byte position, of `count` pairs of neighbouring
// groups in two rows.
void MeanGroupPairs(const BYTE* lower, const BYTE* upper, BYTE* means, uint32_t count) {
    for (size_t i = 0; i < size_t(count) * kGroup; ++i) {
        const size_t at = i / kGroup * 2 * kGroup + i % kGroup;
        means[i] = BYTE((lower[at] + lower[at + kGroup] + upper[at] + upper[at + kGroup]) >> 2);
    }
}

// Rows dropped at each end by the half forms: four unless the height is a multiple of 16.
inline uint32_t HalfSkip(uint32_t height) { return height % 16 ? 4 : 0; }
// Output rows of the half forms (0 when too few rows remain).
inline uint32_t HalfHeight(uint32_t height) {
    const uint32_t skip = HalfSkip(height);
    return height > 2 * skip ? (height - 2 * skip) / 2 : 0;
}

// The byte where the centred true-colour row starts.
inline size_t CentredStart(int offset, size_t available) {
    return size_t(offset) + ((available % 48) / 2) / kGroup * kGroup;
}

}  // namespace

size_t NativeToTrueColorDib(int side, const BYTE* image, BmpImage& out, int offset, uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNative(image, offset, in, available)) return 0;
    const size_t used = available / 48 * 48;
    const uint32_t height = uint32_t(in.header.height);
    BYTE* pixels = NewBmp(out, 24, uint32_t(used / kGroup), height, dpi);
    if (!pixels) return 0;
    const size_t start = CentredStart(offset, available);
    for (uint32_t row = 0; row < height; ++row) {
        const BYTE* source = in.pixels + row * in.stride + start;
        BYTE* target = pixels + row * used;
        if (IsFront(side)) {
            std::memcpy(target, source, used);
        } else {
            for (size_t i = 0; i < used; i += kGroup) {
                target[i] = source[i + 2];
                target[i + 1] = source[i + 1];
                target[i + 2] = source[i];
            }
        }
    }
    return out.size;
}

size_t NativeToTrueColorDibHalf(int side, const BYTE* image, BmpImage& out, int offset) {
    DibLayout in;
    size_t available;
    if (!ReadNative(image, offset, in, available)) return 0;
    const uint32_t width = uint32_t(16 * (available / 48 / 2));
    const uint32_t skip = HalfSkip(uint32_t(in.header.height));
    const uint32_t height = HalfHeight(uint32_t(in.header.height));
    BYTE* pixels = NewBmp(out, 24, width, height, 100);
    if (!pixels) return 0;
    const size_t start = CentredStart(offset, available);
    const bool front = IsFront(side);
    const size_t red = RedByte(front), blue = 2 - red;
    for (uint32_t row = 0; row < height; ++row) {
        const BYTE* lower = in.pixels + (skip + 2 * row) * in.stride + start;
        BYTE* target = pixels + size_t(row) * width * kGroup;
        MeanGroupPairs(lower, lower + in.stride, target, width);
        if (red == 2) continue;  // already blue, green, red
        for (uint32_t x = 0; x < width; ++x) std::swap(target[x * kGroup + red], target[x * kGroup + blue]);
    }
    return out.size;
}

size_t NativeToTrueColorDibAtDpi(int side, const BYTE* image, BmpImage& out, int offset, uint32_t dpi) {
    if (dpi == 100) return NativeToTrueColorDibHalf(side, image, out, offset);
    if (dpi == 200) return NativeToTrueColorDib(side, image, out, offset, 200);
    return 0;
}

size_t NativeToChannelDib(int side, const BYTE* image, BmpImage& out, int offset, int channel, uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNative(image, offset, in, available)) return 0;
    const uint32_t width = uint32_t(available / 24 * 24 / kGroup);
    const uint32_t height = uint32_t(in.header.height);
    BYTE* pixels = NewBmp(out, 8, width, height, dpi);
    if (!pixels) return 0;
    const bool front = IsFront(side);
    for (uint32_t row = 0; row < height; ++row) {
        ChannelRow(in.pixels + row * in.stride + offset, pixels + size_t(row) * width, width, channel, front);
    }
    return out.size;
}

size_t NativeToChannelDibHalf(int side, const BYTE* image, BmpImage& out, int offset, int channel) {
    DibLayout in;
    size_t available;
    if (!ReadNative(image, offset, in, available)) return 0;
    const uint32_t width = uint32_t(available / 24 * 24 / 6);
    const uint32_t skip = HalfSkip(uint32_t(in.header.height));
    const uint32_t height = HalfHeight(uint32_t(in.header.height));
    BYTE* pixels = NewBmp(out, 8, width, height, 100);
    if (!pixels) return 0;
    const bool front = IsFront(side);
    std::vector<BYTE> means(size_t(width) * kGroup);
    for (uint32_t row = 0; row < height; ++row) {
        const BYTE* lower = in.pixels + (skip + 2 * row) * in.stride + offset;
        MeanGroupPairs(lower, lower + in.stride, means.data(), width);
        ChannelRow(means.data(), pixels + size_t(row) * width, width, channel, front);
    }
    return out.size;
}

size_t NativeToChannelDibAtDpi(int side, const BYTE* image, BmpImage& out, int offset, int channel, uint32_t dpi) {
    if (dpi == 100) return NativeToChannelDibHalf(side, image, out, offset, channel);
    if (dpi == 200) return NativeToChannelDib(side, image, out, offset, channel, 200);
    return 0;
}

size_t NativeToGrayMeanDib(int /*side*/, const BYTE* image, BmpImage& out, uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNative(image, 0, in, available)) return 0;
    const uint32_t width = uint32_t(available / 24 * 24 / kGroup);
    const uint32_t height = uint32_t(in.header.height);
    BYTE* pixels = NewBmp(out, 8, width, height, dpi);
    if (!pixels) return 0;
    for (uint32_t row = 0; row < height; ++row) {
        const BYTE* source = in.pixels + row * in.stride;
        BYTE* target = pixels + size_t(row) * width;
        for (uint32_t x = 0; x < width; ++x, source += kGroup)
            target[x] = BYTE((source[0] + source[1] + source[2]) / 3);
    }
    return out.size;
}

namespace {

// The byte-wise means of each group and the one after it, `count` groups; the last takes
// itself when the row holds no further group.
void MeanWithNext(const BYTE* groups, size_t count, bool rowHasNext, BYTE* means) {
    if (count == 0) return;
    const size_t bytes = count * kGroup;
    const size_t paired = rowHasNext ? bytes : bytes - kGroup;
    for (size_t i = 0; i < paired; ++i) means[i] = BYTE((groups[i] + groups[i + kGroup]) >> 1);
    if (!rowHasNext) std::memcpy(means + paired, groups + paired, kGroup);
}

// A group in blue, green, red order: as it is when `bgr`, else reversed.
inline void PutBgr(const BYTE* group, bool bgr, BYTE* target) {
    target[0] = group[bgr ? 0 : 2];
    target[1] = group[1];
    target[2] = group[bgr ? 2 : 0];
}

}  // namespace

size_t NativeToTrueColorDib600Dpi(int order, const BYTE* image, BmpImage& out, int offset, uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNative(image, offset, in, available)) return 0;
    const size_t used = available / 48 * 16;  // pixels
    const uint32_t height = uint32_t(in.header.height);
    BYTE* pixels = NewBmp(out, 24, uint32_t(2 * used), height, dpi);
    if (!pixels) return 0;
    const size_t start = CentredStart(offset, available);
    const bool rowHasNext = start + (used + 1) * kGroup <= size_t(in.header.width);
    const bool bgr = order != 0;
    std::vector<BYTE> means(used * kGroup);
    for (uint32_t row = 0; row < height; ++row) {
        const BYTE* source = in.pixels + row * in.stride + start;
        MeanWithNext(source, used, rowHasNext, means.data());
        BYTE* target = pixels + size_t(row) * used * 2 * kGroup;
        for (size_t k = 0; k < used; ++k, target += 2 * kGroup) {
            PutBgr(source + k * kGroup, bgr, target);
            PutBgr(means.data() + k * kGroup, bgr, target + kGroup);
        }
    }
    return out.size;
}

size_t NativeToChannelDib600Dpi(int order, const BYTE* image, BmpImage& out, int offset, int channel, uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNative(image, offset, in, available)) return 0;
    const size_t used = available / 24 * 8;  // pixels
    const uint32_t height = uint32_t(in.header.height);
    BYTE* pixels = NewBmp(out, 8, uint32_t(2 * used), height, dpi);
    if (!pixels) return 0;
    const bool rowHasNext = size_t(offset) + (used + 1) * kGroup <= size_t(in.header.width);
    const bool bgr = order != 0;
    std::vector<BYTE> means(used * kGroup), own(used), meant(used);
    for (uint32_t row = 0; row < height; ++row) {
        const BYTE* source = in.pixels + row * in.stride + offset;
        MeanWithNext(source, used, rowHasNext, means.data());
        ChannelRow(source, own.data(), uint32_t(used), channel, bgr);
        ChannelRow(means.data(), meant.data(), uint32_t(used), channel, bgr);
        BYTE* target = pixels + size_t(row) * used * 2;
        for (size_t k = 0; k < used; ++k) {
            target[2 * k] = own[k];
            target[2 * k + 1] = meant[k];
        }
    }
    return out.size;
}

namespace {

// A line-interleaved native image and its rows from the offset; false when the offset is not
// a row of it.
bool ReadNativeLines(const BYTE* image, int offset, DibLayout& layout, size_t& available) {
    if (!ReadDibLayout(image, layout) || layout.header.bitCount != 8 || offset < 0) return false;
    const size_t height = size_t(layout.header.height);
    if (size_t(offset) >= height) return false;
    available = height - size_t(offset);
    return true;
}

// The three rows of one scan line: red first, then blue and green (`blueFirst`) or green and
// blue.
struct LineTriple {
    const BYTE* red;
    const BYTE* green;
    const BYTE* blue;
};
LineTriple TripleAt(const DibLayout& in, size_t firstRow, bool blueFirst) {
    const BYTE* red = in.pixels + firstRow * in.stride;
    return {red, red + (blueFirst ? 2 : 1) * in.stride, red + (blueFirst ? 1 : 2) * in.stride};
}

// The component-wise means of two triples into three rows of `scratch` (3 x `width` bytes).
LineTriple MeanTriples(const LineTriple& a, const LineTriple& b, size_t width, BYTE* scratch) {
    BYTE* rows[3] = {scratch, scratch + width, scratch + 2 * width};
    const BYTE* from[3][2] = {{a.red, b.red}, {a.green, b.green}, {a.blue, b.blue}};
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < width; ++i) rows[c][i] = BYTE((from[c][0][i] + from[c][1][i]) >> 1);
    return {rows[0], rows[1], rows[2]};
}

void TripleToBgr(const LineTriple& t, size_t width, BYTE* target) {
    for (size_t i = 0; i < width; ++i, target += kGroup) {
        target[0] = t.blue[i];
        target[1] = t.green[i];
        target[2] = t.red[i];
    }
}

void TripleToChannel(const LineTriple& t, size_t width, int channel, BYTE* target) {
    switch (channel) {
        case kChannelRed: std::memcpy(target, t.red, width); return;
        case kChannelGreen: std::memcpy(target, t.green, width); return;
        case kChannelBlue: std::memcpy(target, t.blue, width); return;
        default: {
            const LuminanceTerms& terms = Terms();
            for (size_t i = 0; i < width; ++i)
                target[i] = BYTE(terms.green[t.green[i]] + terms.red[t.red[i]] + terms.blue[t.blue[i]]);
        }
    }
}

// The rows a line-interleaved form uses: `rows` from `start`.
struct LineRows {
    size_t start, rows;
};
// Whole groups of `group` rows, centred on the rows after the offset.
LineRows CentredLines(int offset, size_t available, size_t group) {
    return {size_t(offset) + (available % group) / 2 / kGroup * kGroup, available / group * group};
}
// Whole groups of `group` rows from the offset, one group fewer when they fill the image, so
// that a triple follows the last used one.
LineRows DoubledLines(int offset, size_t available, size_t group) {
    const size_t groups = available / group;
    return {size_t(offset), (available % group == 0 && groups > 0 ? groups - 1 : groups) * group};
}

// The 600-dpi line forms: output row 2n from triple n, row 2n + 1 from the means of triples n
// and n + 1 (triple n itself for the last when the image holds no further triple).
template <typename Emit>
void DoubleLines(const DibLayout& in, const LineRows& used, bool blueFirst, BYTE* pixels, size_t rowBytes, Emit emit) {
    const size_t width = size_t(in.header.width);
    const size_t triples = used.rows / kGroup;
    std::vector<BYTE> scratch(3 * width);
    for (size_t n = 0; n < triples; ++n) {
        const LineTriple own = TripleAt(in, used.start + n * kGroup, blueFirst);
        const size_t next = used.start + (n + 1) * kGroup;
        const LineTriple mean = next + kGroup <= size_t(in.header.height)
                                    ? MeanTriples(own, TripleAt(in, next, blueFirst), width, scratch.data())
                                    : own;
        emit(own, pixels + 2 * n * rowBytes);
        emit(mean, pixels + (2 * n + 1) * rowBytes);
    }
}

// The DWORD-aligned length of a row of `bytes`.
inline size_t AlignedRow(size_t bytes) { return (bytes + 3) / 4 * 4; }

}  // namespace

size_t NativeLinesToTrueColorDib(int order, const BYTE* image, BmpImage& out, int offset, uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNativeLines(image, offset, in, available)) return 0;
    const LineRows used = CentredLines(offset, available, 48);
    const size_t width = size_t(in.header.width), rowBytes = AlignedRow(width * kGroup);
    BYTE* pixels = NewBmp(out, 24, uint32_t(width), uint32_t(used.rows / kGroup), dpi, rowBytes);
    if (!pixels) return 0;
    for (size_t n = 0; n < used.rows / kGroup; ++n)
        TripleToBgr(TripleAt(in, used.start + n * kGroup, order != 0), width, pixels + n * rowBytes);
    return out.size;
}

size_t NativeLinesToTrueColorDib600Dpi(int order, const BYTE* image, BmpImage& out, int offset, uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNativeLines(image, offset, in, available)) return 0;
    const LineRows used = DoubledLines(offset, available, 48);
    const size_t width = size_t(in.header.width), rowBytes = AlignedRow(width * kGroup);
    BYTE* pixels = NewBmp(out, 24, uint32_t(width), uint32_t(2 * used.rows / kGroup), dpi, rowBytes);
    if (!pixels) return 0;
    DoubleLines(in, used, order != 0, pixels, rowBytes,
                [width](const LineTriple& t, BYTE* target) { TripleToBgr(t, width, target); });
    return out.size;
}

size_t NativeLinesToChannelDib(int order, const BYTE* image, BmpImage& out, int offset, int channel, uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNativeLines(image, offset, in, available)) return 0;
    const LineRows used = CentredLines(offset, available, 24);
    const size_t width = size_t(in.header.width), outWidth = AlignedRow(width);
    BYTE* pixels = NewBmp(out, 8, uint32_t(outWidth), uint32_t(used.rows / kGroup), dpi);
    if (!pixels) return 0;
    // The columns beyond the row's width stay 0.
    for (size_t n = 0; n < used.rows / kGroup; ++n)
        TripleToChannel(TripleAt(in, used.start + n * kGroup, order != 0), width, channel, pixels + n * outWidth);
    return out.size;
}

size_t NativeLinesToChannelDib600Dpi(int order, const BYTE* image, BmpImage& out, int offset, int channel,
                                     uint32_t dpi) {
    DibLayout in;
    size_t available;
    if (!ReadNativeLines(image, offset, in, available)) return 0;
    const size_t remainder = available % 24;
    LineRows used = DoubledLines(offset, available, 24);
    used.start += remainder / 2 / kGroup * kGroup;
    const size_t width = size_t(in.header.width), outWidth = AlignedRow(width);
    BYTE* pixels = NewBmp(out, 8, uint32_t(outWidth), uint32_t(2 * used.rows / kGroup), dpi);
    if (!pixels) return 0;
    DoubleLines(in, used, order != 0, pixels, outWidth,
                [width, channel](const LineTriple& t, BYTE* target) { TripleToChannel(t, width, channel, target); });
    return out.size;
}

size_t NativeToTrueColour(const NativeColourSide& s, const BYTE* image, BmpImage& out) {
    const bool doubled = s.layout.halfRateAt600 && s.dpi >= 600;
    if (s.layout.lineInterleaved)
        return (doubled ? NativeLinesToTrueColorDib600Dpi : NativeLinesToTrueColorDib)(s.side, image, out,
                                                                                       s.colourPhase, s.dpi);
    return (doubled ? NativeToTrueColorDib600Dpi : NativeToTrueColorDib)(s.side, image, out, s.colourPhase, s.dpi);
}

size_t NativeToChannel(const NativeColourSide& s, const BYTE* image, BmpImage& out, int channel) {
    const bool doubled = s.layout.halfRateAt600 && s.dpi >= 600;
    if (s.layout.lineInterleaved)
        return (doubled ? NativeLinesToChannelDib600Dpi : NativeLinesToChannelDib)(s.side, image, out, s.colourPhase,
                                                                                   channel, s.dpi);
    return (doubled ? NativeToChannelDib600Dpi : NativeToChannelDib)(s.side, image, out, s.colourPhase, channel, s.dpi);
}

namespace {

// The fast-colour grey forms: which rows they keep, how many pixels each group gives, and
// what they are. `next` is the following group, or the group itself at the end of the row.
enum class RowsKept { All, TwoOfThree, OneOfThree };
struct FastColourForm {
    uint32_t dpi;
    RowsKept rows;
    uint32_t pixelsPerGroup;
    void (*group)(const BYTE* g, const BYTE* next, bool front, BYTE* out);
};

constexpr FastColourForm kGray300{300, RowsKept::All, 3, [](const BYTE* g, const BYTE* next, bool front, BYTE* out) {
                                      if (front) {
                                          out[0] = g[1], out[1] = g[2], out[2] = BYTE((g[2] + next[1]) >> 1);
                                      } else {
                                          out[0] = g[0], out[1] = g[1], out[2] = BYTE((g[1] + next[0]) >> 1);
                                      }
                                  }};
constexpr FastColourForm kGray200{200, RowsKept::TwoOfThree, 2,
                                  [](const BYTE* g, const BYTE*, bool, BYTE* out) { out[0] = g[1], out[1] = g[2]; }};
constexpr FastColourForm kGray100{100, RowsKept::OneOfThree, 1, [](const BYTE* g, const BYTE*, bool front, BYTE* out) {
                                      out[0] = front ? BYTE((g[1] + g[2]) >> 1) : BYTE((g[0] + g[1]) >> 1);
                                  }};
constexpr FastColourForm kGray100Pick{
    100, RowsKept::OneOfThree, 1,
    [](const BYTE* g, const BYTE*, bool front, BYTE* out) { out[0] = front ? g[0] : g[2]; }};
constexpr FastColourForm kGray200Smooth{200, RowsKept::TwoOfThree, 2,
                                        [](const BYTE* g, const BYTE* next, bool front, BYTE* out) {
                                            if (front) {
                                                out[0] = g[0], out[1] = BYTE((g[0] + next[0]) >> 1);
                                            } else {
                                                out[0] = g[2], out[1] = BYTE((g[2] + next[2]) >> 1);
                                            }
                                        }};

size_t ConvertFastColour(const FastColourForm& form, int side, const BYTE* image, BmpImage& out, int offset) {
    DibLayout in;
    size_t available;
    if (!ReadNative(image, offset, in, available)) return 0;
    const size_t used = available / 24 * 24;
    const size_t groups = used / kGroup;
    const uint32_t inHeight = uint32_t(in.header.height);
    const uint32_t height = form.rows == RowsKept::All          ? inHeight
                            : form.rows == RowsKept::TwoOfThree ? 2 * (inHeight / 3)
                                                                : inHeight / 3;
    const uint32_t width = uint32_t(groups * form.pixelsPerGroup);
    BYTE* pixels = NewBmp(out, 8, width, height, form.dpi);
    if (!pixels) return 0;
    const bool front = IsFront(side);
    // A group after the last used one is read only when the row holds all of it.
    const bool rowHasNext = size_t(offset) + used + kGroup <= size_t(in.header.width);
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t sourceRow = form.rows == RowsKept::All          ? row
                                   : form.rows == RowsKept::TwoOfThree ? row / 2 * 3 + row % 2
                                                                       : row * 3;
        const BYTE* g = in.pixels + sourceRow * in.stride + offset;
        BYTE* target = pixels + size_t(row) * width;
        for (size_t k = 0; k < groups; ++k, g += kGroup, target += form.pixelsPerGroup) {
            const BYTE* next = (k + 1 < groups || rowHasNext) ? g + kGroup : g;
            form.group(g, next, front, target);
        }
    }
    return out.size;
}

}  // namespace

size_t FastColorToGray300(int side, const BYTE* image, BmpImage& out, int offset) {
    return ConvertFastColour(kGray300, side, image, out, offset);
}
size_t FastColorToGray200(int side, const BYTE* image, BmpImage& out, int offset) {
    return ConvertFastColour(kGray200, side, image, out, offset);
}
size_t FastColorToGray100(int side, const BYTE* image, BmpImage& out, int offset) {
    return ConvertFastColour(kGray100, side, image, out, offset);
}
size_t FastColorToGray100Pick(int side, const BYTE* image, BmpImage& out, int offset) {
    return ConvertFastColour(kGray100Pick, side, image, out, offset);
}
size_t FastColorToGray200Smooth(int side, const BYTE* image, BmpImage& out, int offset) {
    return ConvertFastColour(kGray200Smooth, side, image, out, offset);
}

}  // namespace compression
