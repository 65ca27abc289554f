// Cropping and deskew: mean-brightness profiles over narrow bands of the native image, an
// edge where five profile values in a row rise above a threshold drawn from the background.
#include "compression/DocumentCropper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "common/EventLogger.h"
#include "common/ExtendedParams.h"
#include "compression/CompressionImages.h"
#include "compression/RegionTurn.h"
#include "imaging/Dib.h"
#include "imaging/ImageView.h"
#include "pipeline/EngineMemory.h"

namespace compression {
namespace {

constexpr int kNotFoundHigh = INT_MAX;  // a left or top band without an edge
constexpr int kNotFoundLow = INT_MIN;   // a right or bottom band without an edge
constexpr float kFitErrorLimit = 0.005f;

const char* SideText(int side) { return side ? "Front" : "Rear"; }

// The threshold of a profile from the mean and deviation of its first values (as many as
// there are when fewer), clamped to [5, limit].
int AutomaticThreshold(const std::vector<double>& profile, int count, double factor, int limit, double& mean,
                       double& deviation) {
    const size_t n = std::min(profile.size(), size_t(std::max(count, 0)));
    mean = deviation = 0;
    if (n == 0) return limit;
    for (size_t i = 0; i < n; ++i) mean += profile[i];
    mean /= double(n);
    if (n > 1) {
        double squares = 0;
        for (size_t i = 0; i < n; ++i) squares += (profile[i] - mean) * (profile[i] - mean);
        deviation = std::sqrt(squares / double(n - 1));
    }
    const int t = int(factor * deviation + mean + 0.5);
    return t >= 5 && t <= limit ? t : limit;
}

void TraceProfile(std::FILE* trace, const std::vector<double>& profile) {
    if (!trace) return;
    for (double value : profile) std::fprintf(trace, "%.2lf\t", value);
    std::fprintf(trace, "\n");
}

// The width-to-multiple-of-8 table: how far the low and the high side move in for w mod 8.
constexpr int kTrimLow[8] = {0, 1, 1, 2, 2, 2, 3, 3};
constexpr int kTrimHigh[8] = {0, 0, 1, 1, 2, 3, 3, 4};
void TrimToEight(int32_t& low, int32_t& high) {
    const int r = (high - low + 1) % 8;
    if (r <= 0) return;
    low += kTrimLow[r];
    high -= kTrimHigh[r];
}

}  // namespace

void LoadExtendedParameters(CExtendedParams* params, ExtendedParameters& cached, uint32_t logSerial) {
    LOG_LINE(logSerial, LOG_CALL, "CCompressionThread::LoadExtendedParameters()");
    if (!params) {
        LOG_LINE(logSerial, LOG_ERROR, "LoadExtendedParameters, ExtendedParams object NULL");
    } else {
        auto read = [params](DWORD number, uint32_t& target) {
            DWORD type = 0, size = sizeof(DWORD), value = 0;
            if (params->GetParam(number, &type, &value, &size) == CExtendedParams::kOk) target = value;
        };
        read(13, cached.useMoneyOrderFilter);
        read(15, cached.useMicroPerforationOcr);
        read(14, cached.moneyOrderDocClass);
        if (cached.moneyOrderDocClass > 9) cached.moneyOrderDocClass = 11;
        read(CExtendedParams::kIgnoreCropError, cached.ignoreCropError);
        read(CExtendedParams::kEnableAutoOrientation, cached.enableAutoOrientation);
        read(CExtendedParams::kEnableAutoDeskew, cached.enableAutoDeskew);
        read(CExtendedParams::kMicrAllowOcrOnly, cached.micrAllowOcrOnly);
        read(CExtendedParams::kMicrMinLength, cached.micrMinLength);
        uint32_t maxSkew = 0;
        DWORD type = 0, size = sizeof(DWORD);
        if (params->GetParam(CExtendedParams::kMicrMaxSkew, &type, &maxSkew, &size) == CExtendedParams::kOk)
            cached.micrMaxSkew = float(maxSkew) / 10.0f;
    }
    LOG_LINE(logSerial, LOG_RETURN, "CCompressionThread::LoadExtendedParameters()");
}

namespace {

// Profile values made a part at a time, from the first on, until the edge is found.
constexpr size_t kProfilePart = 64;

// How a search's threshold is drawn when it is not given: from the mean and deviation of the
// first `count` profile values (see AutomaticThreshold).
struct ThresholdRule {
    int given, count;
    double factor;
    int limit;
};

// The first index of `profile` whose five values from it all exceed the threshold (-1 for
// none); its last value stays 0. make(from, to) fills
// values from..to - 1, part by part, until the threshold is known and an edge is found, so
// that the image beyond it is not read. With a trace every value is made first and printed.
template <class Make>
int FirstEdgeOfParts(std::vector<double>& profile, std::FILE* trace, const ThresholdRule& rule, int& threshold,
                     double& mean, double& deviation, Make make) {
    const size_t count = profile.size() - 1;
    const size_t statistics = size_t(std::max(rule.count, 0));
    size_t made = trace ? count : std::min(count, std::max(statistics, kProfilePart));
    make(size_t{0}, made);
    TraceProfile(trace, profile);
    mean = deviation = 0;
    threshold =
        rule.given ? rule.given : AutomaticThreshold(profile, rule.count, rule.factor, rule.limit, mean, deviation);
    int run = 0;
    for (size_t i = 0;; ++i) {
        if (i == made) {
            if (made == count) return -1;  // the last value, 0, is never above the threshold
            const size_t to = std::min(count, made + kProfilePart);
            make(made, to);
            made = to;
        }
        run = profile[i] > threshold ? run + 1 : 0;
        if (run == 5) return int(i) - 4;
    }
}

// Adds to sums[0..n - 1] the bytes of `rows` rows from `first`, `stride` bytes apart: sixteen
// columns at a time, in 16-bit sums of up to 257 rows (257 x 255 < 65536); the columns past
// them one by one.
void AddColumns(const BYTE* first, size_t stride, size_t rows, size_t n, uint32_t* sums) {
    size_t i = 0;
#if defined(__x86_64__)
    constexpr size_t kRowsIn16Bits = 257;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        for (size_t done = 0; done < rows;) {
            const size_t end = std::min(rows, done + kRowsIn16Bits);
            __m128i low = zero, high = zero;
            for (; done < end; ++done) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + done * stride + i));
                low = _mm_add_epi16(low, _mm_unpacklo_epi8(bytes, zero));
                high = _mm_add_epi16(high, _mm_unpackhi_epi8(bytes, zero));
            }
            const __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                      _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
            for (size_t k = 0; k < 4; ++k) {
                __m128i* at = reinterpret_cast<__m128i*>(sums + i + 4 * k);
                _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), words[k]));
            }
        }
#endif
    for (; i < n; ++i)
        for (size_t r = 0; r < rows; ++r) sums[i] += first[r * stride + i];
}

}  // namespace

int FindVerticalEdge(const BYTE* pixels, size_t stride, std::FILE* trace, int firstRow, int lastRow, int startColumn,
                     int endColumn, int threshold, int statisticsCount, int wideFactor, const PrepareArea& prepare) {
    if (!pixels || firstRow > lastRow || startColumn < 0 || endColumn < 0) return -1;
    const int step = endColumn >= startColumn ? 1 : -1;
    std::vector<double> profile(size_t(std::abs(endColumn - startColumn)) + 1, 0.0);
    const double rows = double(lastRow - firstRow + 1);
    // Value i is the mean of column startColumn + i x step. A part's columns are summed from its
    // lowest column.
    std::vector<uint32_t> sums;
    auto make = [&](size_t from, size_t to) {
        const int lowest = step > 0 ? startColumn + int(from) : startColumn - int(to) + 1;
        const size_t n = to - from;
        if (prepare && n) prepare(CropRect{lowest, lastRow, lowest + int(n) - 1, firstRow});
        sums.assign(n, 0);
        AddColumns(pixels + size_t(firstRow) * stride + size_t(lowest), stride, size_t(lastRow - firstRow + 1), n,
                   sums.data());
        for (size_t i = 0; i < n; ++i) profile[from + i] = sums[step > 0 ? i : n - 1 - i] / rows;
    };
    double mean = 0, deviation = 0;
    const int index = FirstEdgeOfParts(profile, trace, {threshold, statisticsCount, wideFactor ? 50.0 : 20.0, 40},
                                       threshold, mean, deviation, make);
    if (trace)
        std::fprintf(trace, "Vertical Edge Value(%d,%.2lf) Threshold %d(Av %lf, StdDev %lf)\n", index,
                     index >= 0 ? profile[size_t(index)] : -1.0, threshold, mean, deviation);
    return step > 0 || index < 0 ? index : int(stride) - index;
}

namespace {

// The sum of `count` bytes: sixteen at a time by sums of absolute differences from zero.
uint32_t SumOfBytes(const BYTE* bytes, size_t count) {
    uint32_t sum = 0;
    size_t i = 0;
#if defined(__x86_64__)
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16)
        sums = _mm_add_epi64(
            sums, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), _mm_setzero_si128()));
    sum = uint32_t(_mm_cvtsi128_si32(sums)) + uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < count; ++i) sum += bytes[i];
    return sum;
}

}  // namespace

int FindHorizontalEdge(const BYTE* pixels, size_t stride, int height, std::FILE* trace, const int32_t* background,
                       int startRow, int endRow, int startColumn, int endColumn, int threshold, int subtractBackground,
                       const PrepareArea& prepare) {
    if (!pixels || !background || startRow < 0 || endRow < 0 || startColumn < 0 || endColumn < startColumn) return -1;
    const int step = endRow >= startRow ? 1 : -1;
    std::vector<double> profile(size_t(std::abs(endRow - startRow)) + 1, 0.0);
    const double columns = double(endColumn - startColumn + 1);
    // Value i is the mean of row startRow + i x step, less the row's background level: the
    // bytes are summed first, and the level times their count taken off the sum.
    const int64_t bytes = endColumn - startColumn;
    auto make = [&](size_t from, size_t to) {
        const int first = startRow + step * int(from), last = startRow + step * (int(to) - 1);
        if (prepare && to > from)
            prepare(CropRect{startColumn, std::max(first, last), endColumn - 1, std::min(first, last)});
        for (size_t i = from; i < to; ++i) {
            const int row = startRow + step * int(i);
            const BYTE* line = pixels + size_t(row) * stride;
            const uint32_t sum = SumOfBytes(line + startColumn, size_t(bytes));
            const int64_t levels = subtractBackground ? int64_t(background[row]) * bytes : 0;
            profile[i] = double(int64_t(sum) - levels) / columns;
        }
    };
    double mean = 0, deviation = 0;
    const int index = FirstEdgeOfParts(profile, trace, {threshold, 50, 50.0, 20}, threshold, mean, deviation, make);
    if (trace)
        std::fprintf(trace, "Horizontal Edge Value(%d,%.2lf) Threshold %d(Av %lf, StdDev %lf)\n", index,
                     index >= 0 ? profile[size_t(index)] : -1.0, threshold, mean, deviation);
    return step > 0 || index < 0 ? index : height - index;
}

int FitEdgeLine(const float* x, const float* y, int n, float* angle, std::FILE* trace, float* error) {
    if (!x || !y || !angle) return 0;
    float sx = 0, sxx = 0, sxy = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
        sy += y[i];
    }
    const float d = float(n) * sxx - sx * sx;
    if (d == 0 || n == 2) {
        *angle = 0;
        return 1;
    }
    const float m = (float(n) * sxy - sy * sx) / d;
    const float b = (sxx * sy - sx * sxy) / d;
    float sse = 0;
    for (int i = 0; i < n; ++i) sse += (y[i] - (m * x[i] + b)) * (y[i] - (m * x[i] + b));
    const float e = std::sqrt(sse / float(n - 2)) * std::sqrt(float(n) / d);
    if (error) *error = e;
    *angle = float(std::atan(m) * -180.0 / M_PI);
    if (trace) std::fprintf(trace, "Angle Value(%.2lf) m Error %.5lf\n", double(*angle), double(e));
    return 1;
}

int EvaluateEdgeAngle(const float* x, const float* y, int n, int window, float* angle, std::FILE* trace) {
    if (!x || !y || !angle) return 0;
    // A point not found sits at the far corner; a fit through it (two of them fit any third
    // point exactly) says nothing of the edge, so only runs of found points are fitted.
    auto allFound = [&](int start, int count) {
        for (int i = start; i < start + count; ++i)
            if (x[i] >= float(kNotFoundHigh) || y[i] >= float(kNotFoundHigh)) return false;
        return true;
    };
    float result = 0, error = 1e30f;
    if (allFound(0, n) && !FitEdgeLine(x, y, n, &result, trace, &error)) return 0;
    if (!(error < kFitErrorLimit)) {
        float best = 1e30f, bestAngle = 0;
        const int size = std::min(window, 5);
        for (int start = 0; start + size <= n; ++start) {
            if (!allFound(start, size)) continue;
            float windowAngle = 0, windowError = 1e30f;
            if (!FitEdgeLine(x + start, y + start, size, &windowAngle, trace, &windowError)) return 0;
            if (windowError < best) best = windowError, bestAngle = windowAngle;
        }
        error = best;
        result = best > kFitErrorLimit ? 0 : bestAngle;
    }
    *angle = result;
    if (trace)
        std::fprintf(trace, "Final Angle Value(%.2lf) m Error %.5lf(Threshold %.5lf)\n", double(result), double(error),
                     double(kFitErrorLimit));
    return 1;
}

namespace {

// Where a search looks in an image: derived once, for the search itself and for the
// straightening, which turns only those parts of the search copy.
struct SearchGeometry {
    int W = 0;                                // bytes per row
    int K = 0;                                // pixels per millimetre across a row (bytes in three-byte colour)
    int J = 0;                                // rows per millimetre
    int Hs = 0;                               // rows searched
    int M = 0;                                // the side's bottom offset in rows
    int bandFirst[3] = {}, bandLast[3] = {};  // the row bands of the side edges
    int bottomXs[3] = {}, topXs[5] = {};      // the column bands (2J wide) of the bottom and top
};

SearchGeometry GeometryOf(const imaging::BitmapInfoHeader& header, const EdgeSearch& search,
                          const CropContext& context) {
    SearchGeometry g;
    const int H = header.height;
    g.W = int(header.imageSize / uint32_t(H));
    g.K = int(std::floor(header.xPelsPerMeter / 1000.0 + 0.5));
    if (search.colourMode == 6) g.K *= 3;
    g.J = int(std::floor(header.yPelsPerMeter / 1000.0 + 0.5));
    g.Hs = search.kind == kKindCard && header.xPelsPerMeter <= 11811 ? H / 2 : H;
    g.M = int(uint32_t(std::floor(context.bottomOffsetTenthsMm * double(header.xPelsPerMeter) / 10000.0 + 0.5)));
    const int q = g.Hs / 4;
    for (int i = 0; i < 3; ++i) {
        g.bandFirst[i] = std::clamp(q * (i + 1) - 2 * g.K, 0, std::max(g.Hs - 1, 0));
        g.bandLast[i] = std::clamp(q * (i + 1) + 2 * g.K, 0, std::max(g.Hs - 1, 0));
    }
    const int W = g.W;
    const int bottomXs[3] = {W / 4, W / 2, 3 * W / 4};
    const int topXs[5] = {W / 4, 3 * W / 8, W / 2, 5 * W / 8, 3 * W / 4};
    std::copy(std::begin(bottomXs), std::end(bottomXs), g.bottomXs);
    std::copy(std::begin(topXs), std::end(topXs), g.topXs);
    return g;
}

// Each byte less the row's background level, down to 0: a saturating subtraction, sixteen
// bytes at a time (`from` may be `to`, which the compiler's own vector loop would leave to its
// scalar one).
void RemoveBackground(const BYTE* from, BYTE* to, size_t count, BYTE level) {
    size_t i = 0;
#if defined(__x86_64__)
    const __m128i levels = _mm_set1_epi8(char(level));
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_subs_epu8(bytes, levels));
    }
#endif
    for (; i < count; ++i) to[i] = from[i] > level ? BYTE(from[i] - level) : BYTE(0);
}

// FindDocumentEdges without changing the image: `prepare` is told of each part before it is
// read; with measureSkew, `levels` receives the background level of each row searched.
int SearchDocumentEdges(const BYTE* image, CropRect* rect, int* colourPhase, const EdgeSearch& search,
                        float* skewDegrees, const CropContext& context, const PrepareArea& prepare,
                        std::vector<int32_t>* levels) {
    if (!image) return kEdgesNoImage;
    if (!rect) return kEdgesNoRect;
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image);
    if (header.width <= 0 || header.height <= 0 || header.bitCount != 8) return kEdgesNoImage;
    const SearchGeometry geometry = GeometryOf(header, search, context);
    const int W = geometry.W, K = geometry.K, J = geometry.J, Hs = geometry.Hs, M = geometry.M;
    if (W < header.width) return kEdgesNoImage;
    const BYTE* pixels = image + imaging::kDibHeaderSize + imaging::PaletteSize(header.bitCount);
    const size_t stride = size_t(W);
    const char* sideText = SideText(search.side);
    const uint32_t serial = context.logSerial;

    const CropRect full{0, Hs - 1, W - 1, 0};
    *rect = full;
    if (colourPhase) *colourPhase = 0;
    auto fail = [&](int status) {
        *rect = full;
        return status;
    };
    if (K <= 0 || J <= 0 || 4 * K > W) return fail(kEdgeNotFound);

    TraceFile trace;
    if (context.dumps)
        trace = context.dumps->OpenCropTrace(
            DumpName("ImageCroppingData%s%s.txt", sideText, search.afterDeskew ? "Desk" : ""));
    std::FILE* out = trace.get();

    // Background: the mean of each row's left and right margins; the darker margin's profile.
    // A search after the straightening subtracts none: it only traces them.
    std::vector<int32_t> leftBackground(size_t(std::max(Hs, 0)), 0), rightBackground(leftBackground.size(), 0);
    int64_t leftTotal = 0, rightTotal = 0;
    const int margin = 2 * K;
    const bool backgroundUsed = !search.afterDeskew || search.measureSkew || out;
    if (backgroundUsed && prepare && Hs > 0) {
        prepare(CropRect{0, Hs - 1, margin - 1, 0});
        prepare(CropRect{W - margin, Hs - 1, W - 1, 0});
    }
    for (int r = 0; backgroundUsed && r < Hs; ++r) {
        const BYTE* row = pixels + size_t(r) * stride;
        uint32_t left = 0, right = 0;
        for (int i = 0; i < margin; ++i) left += row[i], right += row[W - margin + i];
        leftBackground[size_t(r)] = int32_t(left / uint32_t(margin));
        rightBackground[size_t(r)] = int32_t(right / uint32_t(margin));
        leftTotal += leftBackground[size_t(r)];
        rightTotal += rightBackground[size_t(r)];
    }
    if (Hs <= 0) LOG_LINE(serial, LOG_ERROR, "COMP Cropping IndRow 0");
    const bool useLeft = Hs > 0 && leftTotal / Hs < rightTotal / Hs;
    const std::vector<int32_t>& background = useLeft ? leftBackground : rightBackground;
    if (out) {
        for (int32_t value : background) std::fprintf(out, "%d\t", value);
        std::fprintf(out, "\n\n");
    }

    // Colour phase source: the marked bytes (lowest bit clear) among the first of row 0.
    int phase0 = 0;
    if (search.samples == 3 || search.samples == 4) {
        if (prepare) prepare(CropRect{0, 0, std::min(2 * search.samples, W) - 1, 0});
        bool armed = false;
        for (int i = 0; i < 2 * search.samples && i < W; ++i) {
            if (pixels[i] & 1) continue;
            if (armed) phase0 = i % search.samples;
            armed = true;
        }
    }

    // Left and right edges over three row bands.
    const int q = Hs / 4;
    const int* bandFirst = geometry.bandFirst;
    const int* bandLast = geometry.bandLast;
    int lefts[3], rights[3];
    int left = kNotFoundHigh, right = kNotFoundLow;
    for (int i = 0; i < 3; ++i) {
        const int found = FindVerticalEdge(pixels, stride, out, bandFirst[i], bandLast[i], 0, W / 2, 0, 4 * K,
                                           search.afterDeskew, prepare);
        lefts[i] = found < 0 ? kNotFoundHigh : found;
        left = std::min(left, lefts[i]);
    }
    if (out)
        std::fprintf(out, "Left Edge Results: BOTTOM(%d,%d) CENTER(%d,%d) TOP(%d,%d)\n\n", lefts[0], q, lefts[1], 2 * q,
                     lefts[2], 3 * q);
    const bool leftFound = left != kNotFoundHigh;
    bool touchesLeft = false;
    if (!leftFound) {
        if (!search.ignoreErrors) {
            LOG_LINE(serial, LOG_ERROR, "COMP Cropping %s: LEFT not found", sideText);
            return fail(kEdgeNotFound);
        }
        left = 0;
    } else if (!search.ignoreErrors) {
        touchesLeft = left < margin;
    }
    for (int i = 0; i < 3; ++i) {
        const int found = FindVerticalEdge(pixels, stride, out, bandFirst[i], bandLast[i], W - 1, W / 2, 0, 4 * K,
                                           search.afterDeskew, prepare);
        rights[i] = found < 0 ? kNotFoundLow : found;
        right = std::max(right, rights[i]);
    }
    if (out)
        std::fprintf(out, "Right Edge Results: BOTTOM(%d,%d) CENTER(%d,%d) TOP(%d,%d)\n\n", rights[0], q, rights[1],
                     2 * q, rights[2], 3 * q);
    if (right == kNotFoundLow) {
        if (leftFound) {
            right = W;
        } else if (search.ignoreErrors) {
            right = W - 1;
        } else {
            LOG_LINE(serial, LOG_ERROR, "COMP Cropping %s: RIGHT not found", sideText);
            return fail(kEdgeNotFound);
        }
    }
    if (!search.ignoreErrors && touchesLeft && right > W - margin) {
        LOG_LINE(serial, LOG_ERROR, "COMP Cropping %s: RIGHT failed (%u > %u)", sideText, unsigned(right),
                 unsigned(W - margin));
        return fail(kDocumentFillsWidth);
    }

    // Bottom edge over three column bands, from the track floor up.
    const int subtract = search.afterDeskew ? 0 : 1;
    int bottom = M;
    if (search.searchBottom) {
        const int* xs = geometry.bottomXs;
        int bottoms[3];
        int lowest = kNotFoundHigh;
        for (int i = 0; i < 3; ++i) {
            const int found = FindHorizontalEdge(pixels, stride, Hs, out, background.data(), 0, Hs / 2, xs[i],
                                                 std::min(xs[i] + 2 * J, W), 0, subtract, prepare);
            bottoms[i] = found < 0 ? kNotFoundLow : found;
            if (found >= 0) lowest = std::min(lowest, found);
        }
        if (out)
            std::fprintf(out, "Bottom Edge Results: LEFT(%d,%d) CENTER(%d,%d) RIGHT(%d,%d)\n\n", xs[0] + J, bottoms[0],
                         xs[1] + J, bottoms[1], xs[2] + J, bottoms[2]);
        if (lowest == kNotFoundHigh) {
            LOG_LINE(serial, LOG_ERROR, "COMP Cropping %s: BOTTOM not found", sideText);
            return fail(kEdgeNotFound);
        }
        bottom = std::max(lowest, M);
    }

    // Top edge over five column bands, from the far side down; each found band is a skew point.
    const int* topXs = geometry.topXs;
    float pointX[5], pointY[5];
    int tops[5];
    for (int i = 0; i < 5; ++i) {
        const int found = FindHorizontalEdge(pixels, stride, Hs, out, background.data(), Hs - 1, Hs / 2, topXs[i],
                                             std::min(topXs[i] + 2 * J, W), 0, subtract, prepare);
        tops[i] = found < 0 ? kNotFoundHigh : found;
        pointX[i] = found < 0 ? float(kNotFoundHigh) : float(topXs[i] + J);
        pointY[i] = found < 0 ? float(kNotFoundHigh) : float(found);
    }
    if (out)
        std::fprintf(out, "Top Edge Results: LEFT(%d,%d) CENTER(%d,%d) RIGHT(%d,%d)\n", topXs[0] + J, tops[0],
                     topXs[2] + J, tops[2], topXs[4] + J, tops[4]);
    int top = 0;
    bool topFound = false;
    for (int i : {0, 2, 4})
        if (tops[i] != kNotFoundHigh) top = std::max(top, tops[i]), topFound = true;
    if (!topFound) {
        if (!search.ignoreErrors) {
            LOG_LINE(serial, LOG_ERROR, "COMP Cropping %s: TOP not found", sideText);
            return fail(kEdgeNotFound);
        }
        top = Hs - 1;
    }

    if (search.kind == kKindCheque) {
        left += K / 4;
        right -= K / 4;
        top -= J / 4;
        if (search.searchBottom) bottom += J / 4;
        right -= K / 2;
        left += int(K * 0.5);
        top -= J;
    }
    // The right and top searches give the column or row one past the edge: for a document that
    // reaches the right or top border that lies outside the image, and the side could not be
    // cut. Such a document ends on the image's last column or row.
    right = std::min(right, W - 1);
    top = std::min(top, Hs - 1);
    TrimToEight(left, right);
    TrimToEight(bottom, top);
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;

    if (colourPhase && search.samples == 4) {
        const int c = (left - 1) % 4;
        int p = phase0 - c;
        if (p < 0) p += 4;
        p &= 3;
        *colourPhase = p == 1 ? 3 : p == 3 ? 1 : p;
    } else if (colourPhase && search.samples == 3) {
        const int c = (left - phase0) % 3;
        const int n = c == 0 ? 0 : 3 - c;
        int s = search.side;
        if (search.kind == kKindCard && !context.cardReverseAcquisition) s = !s;
        *colourPhase = s ? n : (n + 1) % 3;
    }

    if (search.measureSkew) {
        float angle = 0;
        EvaluateEdgeAngle(pointX, pointY, 5, 3, &angle, out);
        if (skewDegrees) *skewDegrees = angle;
        if (levels) *levels = background;
    }
    return kEdgesFound;
}

}  // namespace

int FindDocumentEdges(BYTE* image, CropRect* rect, int* colourPhase, const EdgeSearch& search, float* skewDegrees,
                      const CropContext& context, const PrepareArea& prepare) {
    std::vector<int32_t> levels;
    const int status = SearchDocumentEdges(image, rect, colourPhase, search, skewDegrees, context, prepare, &levels);
    if (status != kEdgesFound || !search.measureSkew) return status;
    // The level is a mean of samples, a byte.
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image);
    const size_t stride = header.imageSize / uint32_t(header.height);
    BYTE* pixels = image + imaging::kDibHeaderSize + imaging::PaletteSize(header.bitCount);
    for (size_t r = 0; r < levels.size(); ++r)
        RemoveBackground(pixels + r * stride, pixels + r * stride, stride, BYTE(levels[r]));
    return status;
}

namespace {

// The image the search after the straightening reads: the native less the first search's
// background levels (one a row searched; the rows past them as scanned), turned a part at a
// time by Turn(), which first makes the source pixels that part reads. Every other byte is left
// unwritten, but the bytes behind each row's pixels, which the turn leaves and the right edge's
// search starts on: those are the native's less the level, as the rest.
class TurnedSearchImage {
public:
    TurnedSearchImage(const BYTE* native, const std::vector<int32_t>& levels, float angle)
        : native_(native),
          levels_(levels),
          header_(imaging::ReadDibHeader(native)),
          width_(size_t(header_.width)),
          viewOffset_(DibPixelOffset(header_)),
          blocks_((width_ + kBlock - 1) / kBlock),
          made_(blocks_ * size_t(header_.height), 0),
          turner_(header_.width, header_.height, angle) {
        // The search's rows (stride bytes behind the palette) and the turn's (the pixels of a
        // row, from the image view's offset) are the same in a well-formed image.
        const size_t offset = imaging::kDibHeaderSize + imaging::PaletteSize(header_.bitCount);
        const size_t stride = header_.imageSize / uint32_t(header_.height), rows = size_t(header_.height);
        dib_ = imaging::NewUnfilledWorkMemory(std::max(offset + header_.imageSize, viewOffset_ + width_ * rows));
        if (!dib_) return;
        std::memcpy(dib_.get(), native, offset);
        if (!MakeImageView(dib_.get(), view_) || view_.channels != 1 || !turner_.Keep(0, header_.height - 1)) {
            dib_ = {};
            return;
        }
        for (size_t r = 0; stride > width_ && r < rows; ++r) {
            const BYTE* from = native + offset + r * stride + width_;
            BYTE* padding = dib_.get() + offset + r * stride + width_;
            if (r < levels.size()) RemoveBackground(from, padding, stride - width_, BYTE(levels[r]));
            else std::memcpy(padding, from, stride - width_);
        }
    }

    bool Ready() const { return bool(dib_); }
    BYTE* Dib() const { return dib_.get(); }
    void Turn(const CropRect& area) {
        if (const auto source = turner_.SourceOf(area)) MakeSource(*source);
        turner_.TurnInto(area, view_);
    }

private:
    static constexpr size_t kBlock = 64;  // the source is made in blocks of a row's columns

    void MakeSource(const CropRect& part) {
        for (int r = part.bottom; r <= part.top; ++r)
            for (size_t block = size_t(part.left) / kBlock; block <= size_t(part.right) / kBlock; ++block) {
                uint8_t& made = made_[size_t(r) * blocks_ + block];
                if (made) continue;
                made = 1;
                const size_t from = block * kBlock, count = std::min(kBlock, width_ - from);
                const BYTE* in = native_ + viewOffset_ + size_t(r) * width_ + from;
                BYTE* out = turner_.SourceRow(r) + from;
                if (size_t(r) < levels_.size()) RemoveBackground(in, out, count, BYTE(levels_[size_t(r)]));
                else std::memcpy(out, in, count);
            }
    }

    const BYTE* native_;
    const std::vector<int32_t>& levels_;
    imaging::BitmapInfoHeader header_;
    size_t width_, viewOffset_, blocks_;
    std::vector<uint8_t> made_;
    RegionTurner turner_;
    imaging::WorkMemory dib_;
    ImageView view_;
};

}  // namespace

bool CheckCropResult(int status, CropRect& rect, int32_t minWidth, int32_t minHeight, int ignoreErrors, int32_t width,
                     int32_t height, uint32_t logSerial) {
    // Signed: a rectangle turned inside out must never pass as a huge one.
    if (status == kEdgesFound && rect.right - rect.left >= minWidth && rect.top - rect.bottom >= minHeight) return true;
    if (!ignoreErrors) return false;
    rect = CropRect{0, height - 1, width - 1, 0};
    LOG_LINE(logSerial, LOG_WARN, "COMP Cropping error ignored");
    return true;
}

SideCropResult CropAndDeskewSide(const SideCropRequest& request, const ExtendedParameters& parameters,
                                 const CropContext& context) {
    SideCropResult result;
    const uint32_t start = GetPerformanceTimeMs();
    const char* sideText = SideText(request.side);
    if (!request.native) return result;
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(request.native);

    EdgeSearch search;
    search.samples = request.colourMode == 6 || request.colourMode == 8 ? 3 : 4;
    search.side = request.side ? 1 : 0;
    search.colourMode = request.colourMode;
    search.kind = request.kind;
    search.ignoreErrors = int(parameters.ignoreCropError);
    search.measureSkew = search.searchBottom = parameters.enableAutoDeskew ? 1 : 0;
    const uint32_t widthHundredths = request.cropping ? request.cropping->minimumWidthHundredths : 200;
    const int32_t minWidth = int32_t(uint64_t(widthHundredths) * request.acquisitionDpi / 100);
    const int32_t minHeight = int32_t(uint32_t(1.6 * request.acquisitionDpi));
    auto check = [&](int status) {
        if (CheckCropResult(status, result.rect, minWidth, minHeight, search.ignoreErrors, header.width, header.height,
                            context.logSerial))
            return true;
        if (context.dumps)
            context.dumps->DumpErrorImage(request.native,
                                          DumpName("ErrCrop%s%06d.bmp", sideText, int(request.documentId)));
        LOG_LINE(context.logSerial, LOG_ERROR, "COMP Cropping failed (Err=%d)", status);
        result.status = status;
        result.outcome = SideCropResult::Outcome::Rejected;
        return false;
    };

    if (request.cropping && request.cropping->edges) {
        const SideCropping& cropping = *request.cropping;
        result.rect = request.presets;
        const int status = cropping.edges(request.native, &result.rect, &result.colourPhase, search.samples,
                                          request.side != 0, request.documentType);
        if (!check(status)) return result;
        if (request.kind == kKindCard && cropping.nativeDpi) {
            result.rect.top = int32_t(uint64_t(cropping.cardTopRow) * request.acquisitionDpi / cropping.nativeDpi);
            result.rect.bottom =
                int32_t(uint64_t(cropping.cardBottomRow) * request.acquisitionDpi / cropping.nativeDpi);
        }
        LOG_LINE(context.logSerial, LOG_MESS, "COMP Cropping %s done (b=%d,t=%d,l=%d,r=%d) (%d) (%.1f ms)", sideText,
                 result.rect.bottom, result.rect.top, result.rect.left, result.rect.right, result.colourPhase,
                 double(GetPerformanceTimeMs() - start));
        result.outcome = SideCropResult::Outcome::Cropped;
        return result;
    }

    // The search leaves the native as scanned; the straightening's search reads it less the
    // background levels the first one measured.
    std::vector<int32_t> levels;
    int status = SearchDocumentEdges(request.native, &result.rect, &result.colourPhase, search, &result.skewDegrees,
                                     context, {}, &levels);
    result.skewRadians = float(result.skewDegrees * kRadiansPerDegree);
    if (!check(status)) return result;
    LOG_LINE(context.logSerial, LOG_MESS, "COMP Cropping %s done (b=%d,t=%d,l=%d,r=%d) (%d) (Skew %.1f\xB0) (%.2f ms)",
             sideText, result.rect.bottom, result.rect.top, result.rect.left, result.rect.right, result.colourPhase,
             double(result.skewDegrees), double(GetPerformanceTimeMs() - start));

    if (parameters.enableAutoDeskew && request.kind == kKindCheque &&
        std::fabs(result.skewDegrees) > kMinimumDeskewDegrees) {
        const uint32_t turnStart = GetPerformanceTimeMs();
        if (context.dumps)
            context.dumps->DumpCropImage(request.native,
                                         DumpName("SkewedDIB%s%06d.bmp", sideText, int(request.documentId)));
        // Of the search image only what the second search reads is turned, as it reads it (all
        // of it for the dump); of the native only the rectangle that search finds, since nothing
        // else is used.
        EdgeSearch second = search;
        second.measureSkew = 0;
        second.searchBottom = 1;
        second.afterDeskew = 1;
        TurnedSearchImage searched(request.native, levels, -result.skewRadians);
        if (!searched.Ready()) {
            LOG_LINE(context.logSerial, LOG_ERROR, "COMP Allocation Error");
            result.outcome = SideCropResult::Outcome::AllocationFailed;
            return result;
        }
        PrepareArea prepare = [&searched](const CropRect& area) { searched.Turn(area); };
        if (context.dumps) {
            searched.Turn(WholeImageOf(searched.Dib()));
            prepare = {};
            context.dumps->DumpCropImage(searched.Dib(),
                                         DumpName("DESkewedCompDIB%s%06d.bmp", sideText, int(request.documentId)));
        }
        int phase = result.colourPhase;
        status = SearchDocumentEdges(searched.Dib(), &result.rect, &phase, second, nullptr, context, prepare, nullptr);
        result.colourPhase = phase;
        if (!check(status)) return result;
        const int turned = TurnDibRegions(request.native, -result.skewRadians, {&result.rect, 1});
        LOG_LINE(context.logSerial, LOG_MESS, "COMP Deskew %s: Skew %.1f\xB0; Ret %d (%.1f ms)", sideText,
                 double(result.skewDegrees), turned, double(GetPerformanceTimeMs() - turnStart));
        result.straightened = true;
    }
    result.outcome = SideCropResult::Outcome::Cropped;
    return result;
}

}  // namespace compression
