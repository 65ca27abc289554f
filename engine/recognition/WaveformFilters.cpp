// High-pass and smoothing filters of the magnetic signal, and its level.
#include "recognition/WaveformFilters.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Conditions a magnetic signal in place and measures its level. Both smoothers go through one
// convolution helper that reads from a copy of the input, so smoothed samples do not feed into
// later ones. The high-pass filter instead carries an integer estimate from sample to sample. The
// length limit below applies to the three filters, not to the level.
constexpr uint32_t kShortest = 9;

// Symmetric kernel of 2 × half + 1 taps; the divisor stays the same at the ends.
template <size_t Taps>
int Smooth(double* samples, uint32_t count, const double (&kernel)[Taps], double divisor) {
    constexpr int half = static_cast<int>(Taps / 2);
    std::vector<double> source;
    try {
        source.assign(samples, samples + count);
    } catch (const std::bad_alloc&) {
        // The copy fails before anything is written, so the caller's samples are still intact.
        return -2;
    }
    const int n = static_cast<int>(count);
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        // The bounds skip taps that fall outside the array. With 9 taps half is 4, so at i = 1 the
        // loop starts at t = 3, which reads source[0].
        for (int t = std::max(0, half - i); t < static_cast<int>(Taps) && i + t - half < n; ++t)
            sum += kernel[t] * source[static_cast<size_t>(i + t - half)];
        samples[i] = sum / divisor;
    }
    return 0;
}

// Truncates towards zero into the accumulator's range.
int32_t Truncated(double x) {
    // Only NaN differs from itself; clamping would let it through, and converting it to an integer
    // is undefined.
    if (!(x == x)) return 0;
    return static_cast<int32_t>(std::clamp(x, -2147483648.0, 2147483647.0));
}

}  // namespace

int VstHighPassFilter(double* samples, uint32_t count) {
    if (count < kShortest) return -3;
    int64_t accumulator = 0;  // stays near 256 × the mean, far inside 64 bits
    for (uint32_t i = 0; i < count; ++i) {
        accumulator += Truncated(samples[i]);
        // A constant 512 gives estimate 2 and output 510, leaving 510 in the accumulator; the next
        // sample makes 1022, estimate 3 and output 509. The level is thus taken off gradually from
        // the start of the signal.
        const int64_t estimate = accumulator >> 8;
        accumulator -= estimate;
        samples[i] -= static_cast<double>(estimate);
    }
    return 0;
}

int VstSmoothWaveform(double* samples, uint32_t count) {
    static constexpr double kKernel[] = {0.121, 0.29, 0.541, 0.787, 0.892, 0.787, 0.541, 0.29, 0.121};
    if (count < kShortest) return -3;
    return Smooth(samples, count, kKernel, 4.37);
}

int VstSmoothWaveform5(double* samples, uint32_t count) {
    static constexpr double kKernel[] = {0.121, 0.541, 0.892, 0.541, 0.121};
    if (count < kShortest) return 0;
    return Smooth(samples, count, kKernel, 2.216);
}

double VstMeanLevelAbove(const double* samples, uint32_t count, double floor) {
    double sum = 0;
    uint32_t loud = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (std::fabs(samples[i]) > floor) {
            sum += std::fabs(samples[i]);
            ++loud;
        }
    return loud ? sum / loud : 0;
}
