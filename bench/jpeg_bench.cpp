// Throughput of the engine's JPEG encoder against libjpeg-turbo (TurboJPEG API) on cheque-sized
// grey and colour images at 200 and 300 dpi, same quality, one core: megapixels per second for
// both and their ratio, as counters; and the parts of the colour coders beside each other and
// beside one read of the pixels.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <turbojpeg.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "ThreadClock.h"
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

// PSNR in dB of a stream decoded by libjpeg-turbo against the cheque's samples; 0 when it does
// not decode to the cheque's size.
double Psnr(const uint8_t* stream, unsigned long length, const Cheque& c) {
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    std::vector<uint8_t> decoded(c.pixels.size());
    const bool fine = tjDecompressHeader3(decoder, stream, length, &width, &height, &subsampling, &colourspace) == 0 &&
                      width == int(c.width) && height == int(c.height) &&
                      tjDecompress2(decoder, stream, length, decoded.data(), width, 0, height,
                                    c.channels == 1 ? TJPF_GRAY : TJPF_BGR, 0) == 0;
    tjDestroy(decoder);
    if (!fine) return 0;
    double error = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const double d = double(decoded[i]) - c.pixels[i];
        error += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 * double(decoded.size()) / error);
}

// Each iteration codes the cheque with both encoders, one right after the other, so that both
// see the same machine; the counters give both rates and their ratio, and the streams' bytes
// and PSNR (the same quantisation tables: both scale the standard ones by the same rule).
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
    double ourSeconds = 0, theirSeconds = 0, ourProcessor = 0, theirProcessor = 0;
    for (auto _ : state) {
        const double startProcessor = ThreadSeconds();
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
        const double middleProcessor = ThreadSeconds();
        unsigned char* buffer = theirs.data();
        theirLength = capacity;
        const int result =
            tjCompress2(handle, c.pixels.data(), int(c.width), 0, int(c.height), grey ? TJPF_GRAY : TJPF_BGR, &buffer,
                        &theirLength, subsampling, kQuality, TJFLAG_NOREALLOC);
        const auto end = Clock::now();
        const double endProcessor = ThreadSeconds();
        benchmark::DoNotOptimize(result);
        ourProcessor += middleProcessor - startProcessor;
        theirProcessor += endProcessor - middleProcessor;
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
    state.counters["processor_ratio"] = theirProcessor / ourProcessor;
    state.counters["ours_wall_over_processor"] = ourSeconds / ourProcessor;
    state.counters["turbo_wall_over_processor"] = theirSeconds / theirProcessor;
    state.counters["ours_bytes"] = double(ourLength);
    state.counters["turbo_bytes"] = double(theirLength);
    state.counters["ours_psnr_dB"] = Psnr(ours.data(), unsigned(ourLength), c);
    state.counters["turbo_psnr_dB"] = Psnr(theirs.data(), theirLength, c);
}

// libjpeg-turbo through its libjpeg interface at the benchmark's quality, 4:2:0: from BGR pixels,
// or (`planes` given) from Y, Cb and Cr planes of whole MCU rows, which skips its colour
// conversion and subsampling. Returns the stream length.
unsigned long TurboLibjpeg(const Cheque& c, uint8_t* const* planes, std::vector<unsigned char>& out) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = out.data();
    unsigned long length = out.size();
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = c.width;
    info.image_height = c.height;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    if (planes) {
        info.raw_data_in = TRUE;
        jpeg_set_colorspace(&info, JCS_YCbCr);
    }
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
    for (int i = 1; i < 3; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    const size_t lumaStride = (c.width + 15) / 16 * 16, chromaStride = lumaStride / 2;
    while (info.next_scanline < info.image_height) {
        if (planes) {
            const JDIMENSION y = info.next_scanline;
            JSAMPROW rows[3][16];
            for (int r = 0; r < 16; ++r) rows[0][r] = planes[0] + (y + r) * lumaStride;
            for (int i = 1; i < 3; ++i)
                for (int r = 0; r < 8; ++r) rows[i][r] = planes[i] + (y / 2 + r) * chromaStride;
            JSAMPARRAY components[3] = {rows[0], rows[1], rows[2]};
            jpeg_write_raw_data(&info, components, 16);
        } else {
            JSAMPROW row = const_cast<uint8_t*>(c.pixels.data()) + size_t(info.next_scanline) * c.width * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (buffer != out.data()) {  // outgrew the buffer: libjpeg allocated its own
        free(buffer);
        return 0;
    }
    return length;
}

// Reads every byte of `bytes` once (32 at a time, into four sums): the time the colour
// conversion cannot go below, since it reads each source byte once.
__attribute__((target("avx2"))) uint64_t ReadOnce(const uint8_t* bytes, size_t count) {
    __m256i sums[4] = {};
    size_t i = 0;
    for (; i + 128 <= count; i += 128)
        for (int k = 0; k < 4; ++k)
            sums[k] = _mm256_add_epi64(
                sums[k], _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 32 * k)),
                                         _mm256_setzero_si256()));
    uint64_t total = 0;
    for (const __m256i& sum : sums) {
        alignas(32) uint64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
        total += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    for (; i < count; ++i) total += bytes[i];
    return total;
}

// The parts of the colour coders, in the same iterations (processor time): our colour conversion and
// subsampling alone (the rows the encoder fills, MCU row by MCU row) and the rest of our
// encoder; libjpeg-turbo's whole encoder and its encoder from ready planes, whose difference
// is its conversion and subsampling; and one read of the BGR pixels, the conversion's floor.
void BM_ColourPartsAgainstTurboAndMemory(benchmark::State& state) {
    const Cheque& c = ChequeFor(int(state.range(0)), 3);
    const imaging::jpeg::RowLayout layout{c.pixels.data(), ptrdiff_t(c.width) * 3, c.width, c.height};
    const uint32_t mcuRows = (c.height + 15) / 16;
    const size_t lumaStride = (c.width + 15) / 16 * 16, chromaStride = lumaStride / 2;
    std::vector<uint8_t> luma(lumaStride * 16 * mcuRows), cb(chromaStride * 8 * mcuRows),
        cr(chromaStride * 8 * mcuRows);
    {
        imaging::jpeg::CBgrRows rows(layout);
        for (uint32_t m = 0; m < mcuRows; ++m)
            rows.Fill(m, luma.data() + m * 16 * lumaStride, cb.data() + m * 8 * chromaStride,
                      cr.data() + m * 8 * chromaStride, lumaStride);
    }
    uint8_t* const planes[3] = {luma.data(), cb.data(), cr.data()};
    std::vector<uint8_t> ours(c.pixels.size() + (1 << 20));
    std::vector<unsigned char> theirs(c.pixels.size() + (1 << 20));
    std::vector<uint8_t> rowLuma(lumaStride * 16), rowCb(chromaStride * 8), rowCr(chromaStride * 8);
    double convert = 0, encode = 0, turboWhole = 0, turboPlanes = 0, read = 0;
    bool fine = true;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        imaging::jpeg::CBgrRows rows(layout);
        for (uint32_t m = 0; m < mcuRows; ++m) rows.Fill(m, rowLuma.data(), rowCb.data(), rowCr.data(), lumaStride);
        benchmark::DoNotOptimize(rowLuma.data());
        const double converted = ThreadSeconds();
        imaging::jpeg::CBgrRows again(layout);
        fine = imaging::jpeg::EncodeColourJpeg(again, c.width, c.height, kQuality, 200, ours.data(), ours.size()) > 0 &&
               fine;
        const double encoded = ThreadSeconds();
        fine = TurboLibjpeg(c, nullptr, theirs) > 0 && fine;
        const double whole = ThreadSeconds();
        fine = TurboLibjpeg(c, planes, theirs) > 0 && fine;
        const double fromPlanes = ThreadSeconds();
        benchmark::DoNotOptimize(ReadOnce(c.pixels.data(), c.pixels.size()));
        const double end = ThreadSeconds();
        convert += converted - start;
        encode += encoded - converted;
        turboWhole += whole - encoded;
        turboPlanes += fromPlanes - whole;
        read += end - fromPlanes;
        state.SetIterationTime(end - start);
    }
    if (!fine) state.SkipWithError("a coder failed");
    const double n = double(state.iterations()), ms = 1000 / n;
    state.counters["ours_convert_ms"] = convert * ms;
    state.counters["ours_rest_ms"] = (encode - convert) * ms;
    state.counters["turbo_convert_ms"] = (turboWhole - turboPlanes) * ms;
    state.counters["turbo_rest_ms"] = turboPlanes * ms;
    state.counters["read_once_ms"] = read * ms;
    state.counters["read_GB/s"] = double(c.pixels.size()) * n / read / 1e9;
    state.counters["convert_over_read"] = convert / read;
}
BENCHMARK(BM_ColourPartsAgainstTurboAndMemory)->Arg(200)->Arg(300)->ArgName("dpi")->UseManualTime();

void Sizes(benchmark::internal::Benchmark* b) {
    for (int channels : {1, 3})
        for (int dpi : {200, 300}) b->Args({dpi, channels});
    b->ArgNames({"dpi", "channels"})->UseManualTime();
}
BENCHMARK(BM_OursAgainstTurboJpeg)->Apply(Sizes);

}  // namespace

// The load average when the runs began and ended, after them: the ratios were measured beside
// that load.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const double loadBefore = LoadAverage();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nLoad average %.1f when the runs began, %.1f when they ended.\n", loadBefore, LoadAverage());
    benchmark::Shutdown();
    return 0;
}
