// Throughput of the engine's JPEG encoder against libjpeg-turbo (TurboJPEG API) on cheque-sized
// grey and colour images at 200 and 300 dpi, same quality, one core: megapixels per second for
// both and their ratio, as counters.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "imaging/JpegImage.h"

namespace {

constexpr int kQuality = 75;

// A cheque of 6.2 x 2.8 inches.
struct Cheque {
    uint32_t width, height;
    int channels;
    std::vector<uint8_t> pixels;  // top row first; blue, green, red for colour
};

Cheque MakeCheque(int dpi, int channels) {
    Cheque c{uint32_t(6.2 * dpi), uint32_t(2.8 * dpi), channels, {}};
    c.pixels.resize(size_t(c.width) * c.height * channels);
    uint32_t state = 12345;
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
            const bool ink = ((x * 7 / dpi) % 5 == 0 && (y * 11 / dpi) % 4 == 1) || (y % (dpi / 3) < 2);
            for (int ch = 0; ch < channels; ++ch) {
                state = state * 1664525u + 1013904223u;
                double v = 200 + 30 * std::sin((x + 40 * ch) * 6.0 / dpi) * std::cos(y * 9.0 / dpi);
                if (ink) v = 40 + 25 * ch;
                v += double((state >> 24) % 9) - 4;
                c.pixels[(size_t(y) * c.width + x) * channels + ch] = uint8_t(std::fmin(255, std::fmax(0, v)));
            }
        }
    return c;
}

const Cheque& ChequeFor(int dpi, int channels) {
    static std::map<std::pair<int, int>, Cheque> cheques;
    auto it = cheques.find({dpi, channels});
    if (it == cheques.end()) it = cheques.emplace(std::pair{dpi, channels}, MakeCheque(dpi, channels)).first;
    return it->second;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Each iteration codes the cheque with both encoders, one right after the other, so that both
// see the same machine; the counters give both rates and their ratio.
void BM_OursAgainstTurboJpeg(benchmark::State& state) {
    const Cheque& c = ChequeFor(int(state.range(0)), int(state.range(1)));
    const bool grey = c.channels == 1;
    const imaging::jpeg::RowLayout layout{c.pixels.data(), ptrdiff_t(c.width) * c.channels, c.width, c.height};
    std::vector<uint8_t> ours(size_t(c.width) * c.height * c.channels + (1 << 20));
    tjhandle handle = tjInitCompress();
    const int subsampling = grey ? TJSAMP_GRAY : TJSAMP_420;
    const unsigned long capacity = tjBufSize(int(c.width), int(c.height), subsampling);
    std::vector<unsigned char> theirs(capacity);
    int32_t ourLength = 0;
    unsigned long theirLength = 0;
    double ourSeconds = 0, theirSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (grey) {
            imaging::jpeg::CGreyRows rows(layout);
            ourLength = imaging::jpeg::EncodeGreyJpeg(rows, c.width, c.height, kQuality, 200, ours.data(), ours.size());
        } else {
            imaging::jpeg::CBgrRows rows(layout);
            ourLength =
                imaging::jpeg::EncodeColourJpeg(rows, c.width, c.height, kQuality, 200, ours.data(), ours.size());
        }
        const auto middle = Clock::now();
        unsigned char* buffer = theirs.data();
        theirLength = capacity;
        const int result =
            tjCompress2(handle, c.pixels.data(), int(c.width), 0, int(c.height), grey ? TJPF_GRAY : TJPF_BGR, &buffer,
                        &theirLength, subsampling, kQuality, TJFLAG_NOREALLOC);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(result);
        ourSeconds += Seconds(start, middle);
        theirSeconds += Seconds(middle, end);
        state.SetIterationTime(Seconds(start, end));
    }
    tjDestroy(handle);
    if (ourLength <= 0) state.SkipWithError("encoding failed");
    const double megapixels = double(c.width) * c.height * double(state.iterations()) / 1e6;
    state.counters["ours_MP/s"] = megapixels / ourSeconds;
    state.counters["turbo_MP/s"] = megapixels / theirSeconds;
    state.counters["ratio"] = theirSeconds / ourSeconds;
    state.counters["ours_bytes"] = double(ourLength);
    state.counters["turbo_bytes"] = double(theirLength);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int channels : {1, 3})
        for (int dpi : {200, 300}) b->Args({dpi, channels});
    b->ArgNames({"dpi", "channels"})->UseManualTime();
}
BENCHMARK(BM_OursAgainstTurboJpeg)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
