// Documents per second through the compression thread's side steps for a 200-dpi grey cheque,
// front and rear, each side cropped, cut, turned into a grey JPEG and a G4 TIFF, the front
// with two snippets, with the time of each step; with one device (one thread) per core for
// 1, 2, 4, 8 and all the cores the run may use (those taskset leaves it). Beside it, on one
// core, the JPEG and G4 coders of those steps against libjpeg-turbo and libtiff on the same cut
// sides, in the same iterations, as ratios. After the runs it prints how the rate scales: for
// each number of devices the documents per second, their ratio to the one-device rate and that
// ratio's fraction of linear scaling, the processor time, page faults and context switches per
// document. Other load on the machine lowers the rates, not the processor time, faults and
// switches per document, which grow only with what the devices cost each other (memory-map
// locks, page faults, shootdowns, locks, shared caches); the summary gives the machine's load
// average when the runs began and when they ended, beside the rates it disturbs.
//
//   bench_compression_loop [benchmark flags] [--documents=N]
//
// With --benchmark_repetitions=N the summary gives the medians of the N runs of each count.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "common/DeviceParameters.h"
#include "compression/DocumentCropper.h"
#include "compression/ImageEncoding.h"
#include "compression/SideSnippets.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "imaging/Binarisation.h"
#include "imaging/DibOperations.h"
#include "imaging/G4Encoder.h"
#include "imaging/TiffContainer.h"
#include "support/images/TiffFixtures.h"
#include "ThreadClock.h"

using namespace compression;

namespace {

// The side steps, and the benchmark's own putting back of the scan (not a step).
enum Step { kCrop, kCut, kPutBack, kSnippets, kJpeg, kG4, kTiff, kSteps };
const char* const kStepNames[kSteps] = {"crop_ms", "cut_ms", "put_back_ms", "snippets_ms",
                                        "jpeg_ms", "g4_ms",  "tiff_ms"};

struct Cheque {
    std::vector<BYTE> sides[2];  // front, rear native DIBs
};

Cheque ScanCheque(double tilt) {
    auto description = documents::MakeCheque(codeline::Font::E13B, 21);
    description.tiltDegrees = tilt;
    Cheque cheque;
    const documents::SideSettings settings{200, 1, documents::kTrackFloorMm};
    for (int i = 0; i < 2; ++i) {
        const auto side = i == 0 ? documents::Side::Front : documents::Side::Rear;
        cheque.sides[i] = documents::NativeScanToDib(documents::ScanSide(description, side, settings), side);
    }
    return cheque;
}

// Scanned once, before any timing, so that no device renders while others are timed.
const Cheque& ChequeOf(bool tilted) {
    static const Cheque straight = ScanCheque(0.0), turned = ScanCheque(2.0);
    return tilted ? turned : straight;
}

_DeviceParameters TwoFrontSnippets() {
    _DeviceParameters parameters{};
    parameters.Snippets[0] = SnippetSpec{1, 1, 0, 0, 110, 14, 0, 0, 0, 1};
    parameters.Snippets[1] = SnippetSpec{1, 1, 30, 30, 50, 20, 0, 0, 0, 1};
    return parameters;
}

class StepClock {
public:
    explicit StepClock(double* totals) : totals_(totals) {}
    void Mark(Step step) {
        const auto now = std::chrono::steady_clock::now();
        totals_[step] += std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
    }

private:
    double* totals_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The straightening turns the native inside the document's rectangle: those rows are put
// back from the scan, so that every document starts from the scan, as the transfer thread's
// buffer does.
void PutBackTurnedRows(const std::vector<BYTE>& scan, std::vector<BYTE>& native, const CropRect& rect) {
    const size_t stride = imaging::ReadDibHeader(scan.data()).width;
    const size_t from = imaging::kGreyDibPixelOffset + size_t(rect.bottom) * stride;
    std::copy_n(scan.begin() + long(from), size_t(rect.top - rect.bottom + 1) * stride, native.begin() + long(from));
}

// One side as the compression thread makes it; false when a step failed.
bool ProcessSide(const std::vector<BYTE>& scan, std::vector<BYTE>& native, int front,
                 const ExtendedParameters& extended, const _DeviceParameters& parameters, double* totals) {
    StepClock clock(totals);
    SideCropRequest request;
    request.native = native.data();
    request.side = front;
    const SideCropResult crop = CropAndDeskewSide(request, extended, {});
    clock.Mark(kCrop);
    if (crop.outcome != SideCropResult::Outcome::Cropped) return false;
    imaging::WorkMemory cropped;
    if (CropDib8(native.data(), cropped, crop.rect.left, crop.rect.top, crop.rect.right, crop.rect.bottom) < 0)
        return false;
    BYTE* cut = cropped.get();
    clock.Mark(kCut);
    if (crop.straightened) PutBackTurnedRows(scan, native, crop.rect);
    clock.Mark(kPutBack);
    if (front) FreeSnippetRecord(CreateSnippets(cut, front, 1, parameters, 1, 200, crop.colourPhase, {}));
    clock.Mark(kSnippets);
    EncodeRequest encode;
    encode.image = cut;
    encode.side = front;
    encode.format = 2;
    encode.compression = 75;
    EncodedImage jpeg, g4;
    if (!CompressImage(encode, {}, jpeg)) return false;
    clock.Mark(kJpeg);
    encode.format = 1;
    encode.compression = 4;
    if (!CompressImage(encode, {}, g4)) return false;
    clock.Mark(kG4);
    BYTE* tiff = nullptr;
    DWORD capacity = 0;
    const int size =
        AddG4PageToTiff(&tiff, &capacity, int32_t(g4.width), int32_t(g4.height), g4.data.get(), g4.size, 200);
    imaging::FreeImageMemory(tiff);
    clock.Mark(kTiff);
    return size > 0;
}

// Page faults and context switches of the whole process so far: the switches of a thread that
// waited (on a lock, say) and those of a thread that another took the core from.
struct ProcessCounts {
    double faults = 0, waits = 0, preemptions = 0;
    static ProcessCounts Now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return {double(usage.ru_minflt + usage.ru_majflt), double(usage.ru_nvcsw), double(usage.ru_nivcsw)};
    }
};

// range(0): 0 a straight cheque, 1 a cheque tilted by 2 degrees with straightening on.
void ChequesThroughCompression(benchmark::State& state) {
    const bool deskew = state.range(0) != 0;
    const Cheque& cheque = ChequeOf(deskew);
    ExtendedParameters extended;
    extended.enableAutoDeskew = deskew ? 1 : 0;
    const _DeviceParameters parameters = TwoFrontSnippets();
    double totals[kSteps] = {};
    Cheque work = cheque;
    ProcessCounts before;
    bool first = true;
    for (auto _ : state) {
        // The loop starts once every device's thread has reached it.
        if (first && state.thread_index() == 0) before = ProcessCounts::Now();
        first = false;
        for (int i = 0; i < 2; ++i)
            if (!ProcessSide(cheque.sides[i], work.sides[i], i == 0 ? 1 : 0, extended, parameters, totals)) {
                state.SkipWithError("a side step failed");
                return;
            }
    }
    // Every device's thread has left the loop: the process's counts since the start are theirs.
    if (state.thread_index() == 0) {
        const ProcessCounts after = ProcessCounts::Now();
        const double documents = double(state.iterations()) * state.threads();
        state.counters["faults_per_doc"] = (after.faults - before.faults) / documents;
        state.counters["waits_per_doc"] = (after.waits - before.waits) / documents;
        state.counters["preempted_per_doc"] = (after.preemptions - before.preemptions) / documents;
    }
    state.SetItemsProcessed(state.iterations());
    for (int step = 0; step < kSteps; ++step)
        state.counters[kStepNames[step]] =
            benchmark::Counter(totals[step] / double(state.iterations()), benchmark::Counter::kAvgThreads);
    state.SetLabel(deskew ? "2-degree tilt, straightened" : "straight");
}

// The cut side images of a cheque as the steps make them, and their binarised pages.
struct CutSide {
    imaging::WorkMemory dib;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bitonal;
    fixtures::Bitmap bitmap;
};

std::vector<CutSide> CutSides(bool tilted) {
    ExtendedParameters extended;
    extended.enableAutoDeskew = tilted ? 1 : 0;
    std::vector<CutSide> cuts;
    for (int i = 0; i < 2; ++i) {
        std::vector<BYTE> native = ChequeOf(tilted).sides[i];
        SideCropRequest request;
        request.native = native.data();
        request.side = i == 0 ? 1 : 0;
        const SideCropResult crop = CropAndDeskewSide(request, extended, {});
        CutSide cut;
        if (crop.outcome != SideCropResult::Outcome::Cropped ||
            CropDib8(native.data(), cut.dib, crop.rect.left, crop.rect.top, crop.rect.right, crop.rect.bottom) < 0)
            return {};
        const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(cut.dib.get());
        cut.width = uint32_t(header.width);
        cut.height = uint32_t(header.height);
        cut.bitonal.resize(imaging::bitonal::DibBytes(cut.width, cut.height, true));
        imaging::bitonal::WriteAdaptiveBitonal(cut.dib.get(), cut.bitonal.data(), 4, 4, true);
        cut.bitmap = fixtures::BitmapOfDib(cut.bitonal.data());
        cuts.push_back(std::move(cut));
    }
    return cuts;
}

using Clock = std::chrono::steady_clock;
double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The grey JPEG of a cut side decoded by libjpeg-turbo, top row first; empty when it does not
// decode to the side's size.
std::vector<uint8_t> DecodeGrey(tjhandle decoder, const uint8_t* stream, size_t length, const CutSide& cut) {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, stream, length, &width, &height, &subsampling, &colourspace) != 0 ||
        width != int(cut.width) || height != int(cut.height))
        return {};
    std::vector<uint8_t> pixels(size_t(width) * height);
    if (tjDecompress2(decoder, stream, length, pixels.data(), width, 0, height, TJPF_GRAY, 0) != 0) return {};
    return pixels;
}

// Squared error of a decoded side against the cut side's pixels (bottom row first in the DIB).
double SquaredError(const std::vector<uint8_t>& decoded, const CutSide& cut) {
    double sum = 0;
    for (uint32_t y = 0; y < cut.height; ++y) {
        const uint8_t* source = cut.dib.get() + imaging::kGreyDibPixelOffset + size_t(cut.height - 1 - y) * cut.width;
        for (uint32_t x = 0; x < cut.width; ++x) {
            const double d = double(decoded[size_t(y) * cut.width + x]) - source[x];
            sum += d * d;
        }
    }
    return sum;
}

// range(0) as above. Each iteration codes both cut sides with our grey JPEG writer of the
// JPEG step (quality 75, its sized output) and then with libjpeg-turbo (the same quantisation
// tables: both scale the standard ones by the same rule), and their binarised pages with our
// G4 coder and then with libtiff's; milliseconds per document and the peers' time over ours.
// The G4 streams must be the same bytes. Beside the times, the JPEG streams' bytes (ours over
// libjpeg-turbo's) and the PSNR of each decoded against the cut sides.
void CodersAgainstPeers(benchmark::State& state) {
    const std::vector<CutSide> cuts = CutSides(state.range(0) != 0);
    if (cuts.size() != 2) {
        state.SkipWithError("the cheque was not cut");
        return;
    }
    tjhandle handle = tjInitCompress(), decoder = tjInitDecompress();
    std::vector<unsigned char> theirs(tjBufSize(int(cuts[0].width) + 64, int(cuts[0].height) + 64, TJSAMP_GRAY));
    double ourJpeg = 0, turboJpeg = 0, ourG4 = 0, libtiffG4 = 0;
    double ourBytes = 0, turboBytes = 0, ourError = 0, turboError = 0, pixels = 0;
    bool same = true, first = true;
    for (auto _ : state) {
        for (const CutSide& cut : cuts) {
            const auto start = Clock::now();
            EncodeRequest encode;
            encode.image = cut.dib.get();
            encode.format = 2;
            encode.compression = 75;
            EncodedImage jpeg;
            same = CompressImage(encode, {}, jpeg) == 1 && same;
            const auto ours = Clock::now();
            unsigned char* buffer = theirs.data();
            unsigned long length = theirs.size();
            same = tjCompress2(handle, cut.dib.get() + imaging::kGreyDibPixelOffset, int(cut.width), 0, int(cut.height),
                               TJPF_GRAY, &buffer, &length, TJSAMP_GRAY, 75, TJFLAG_NOREALLOC | TJFLAG_BOTTOMUP) == 0 &&
                   same;
            const auto turbo = Clock::now();
            std::vector<uint8_t> g4(imaging::g4::MaxStreamBytes(cut.width, cut.height));
            const auto coding = Clock::now();
            CG4 coder;
            const int g4Length = coder.Encode(cut.bitonal.data(), g4.data(), g4.size());
            const auto coded = Clock::now();
            double libtiffSeconds = 0;
            const std::vector<uint8_t> libtiff = fixtures::EncodeG4WithLibtiff(cut.bitmap, &libtiffSeconds);
            same = g4Length > 0 && size_t(g4Length) == libtiff.size() &&
                   std::equal(libtiff.begin(), libtiff.end(), g4.begin()) && same;
            ourJpeg += Milliseconds(start, ours);
            turboJpeg += Milliseconds(ours, turbo);
            ourG4 += Milliseconds(coding, coded);
            libtiffG4 += libtiffSeconds * 1000;
            if (!first || !same) continue;
            const std::vector<uint8_t> ourPixels = DecodeGrey(decoder, jpeg.data.get(), jpeg.size, cut);
            const std::vector<uint8_t> turboPixels = DecodeGrey(decoder, theirs.data(), length, cut);
            same = !ourPixels.empty() && !turboPixels.empty();
            if (!same) continue;
            ourBytes += double(jpeg.size);
            turboBytes += double(length);
            ourError += SquaredError(ourPixels, cut);
            turboError += SquaredError(turboPixels, cut);
            pixels += double(cut.width) * cut.height;
        }
        first = false;
    }
    tjDestroy(handle);
    tjDestroy(decoder);
    if (!same) state.SkipWithError("a coder failed, a JPEG stream did not decode or the G4 streams differ");
    const double documents = double(state.iterations());
    const auto psnr = [&](double error) { return 10 * std::log10(255.0 * 255.0 * pixels / error); };
    state.counters["jpeg_ms"] = ourJpeg / documents;
    state.counters["turbo_jpeg_ms"] = turboJpeg / documents;
    state.counters["jpeg_ratio"] = turboJpeg / ourJpeg;
    state.counters["jpeg_bytes_ratio"] = ourBytes / turboBytes;
    state.counters["jpeg_psnr_db"] = psnr(ourError);
    state.counters["turbo_psnr_db"] = psnr(turboError);
    state.counters["g4_code_ms"] = ourG4 / documents;
    state.counters["libtiff_g4_ms"] = libtiffG4 / documents;
    state.counters["g4_ratio"] = libtiffG4 / ourG4;
    state.SetLabel(state.range(0) ? "2-degree tilt, straightened" : "straight");
}

// The cores this run may use (fewer than the machine's when it is pinned with taskset).
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}
const int kCores = UsableCores();

// The console report, and the figures of each cheque and number of devices for the summary.
class ScalingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the medians of the repetitions, else the one run.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred) continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            const bool tilted = run.run_name.args == "1";
            rates_[{tilted, run.threads}] = {
                rate->second.value, run.GetAdjustedCPUTime(), run.counters.at("faults_per_doc").value,
                run.counters.at("waits_per_doc").value, run.counters.at("preempted_per_doc").value};
        }
    }

    void PrintScaling(double loadBefore) const {
        std::printf(
            "\nScaling with one device per core (%d cores usable; load average %.1f when the runs began, %.1f\n"
            "when they ended; context switches per document of a thread that waited, and of one that\n"
            "another thread took the core from):\n",
            kCores, loadBefore, LoadAverage());
        std::printf("%-28s %7s %11s %9s %9s %10s %10s %9s %10s\n", "cheque", "devices", "documents/s", "ratio to 1",
                    "of linear", "CPU ms/doc", "faults/doc", "waits/doc", "preempted");
        for (const bool tilted : {false, true}) {
            const auto one = rates_.find({tilted, 1});
            if (one == rates_.end() || one->second.rate <= 0) continue;
            for (const auto& [key, figures] : rates_) {
                if (key.first != tilted) continue;
                const double ratio = figures.rate / one->second.rate;
                std::printf("%-28s %7lld %11.1f %9.2f %9.2f %10.2f %10.2f %9.2f %10.2f\n",
                            tilted ? "2-degree tilt, straightened" : "straight", static_cast<long long>(key.second),
                            figures.rate, ratio, ratio / double(key.second), figures.cpuMs, figures.faults,
                            figures.waits, figures.preemptions);
            }
        }
    }

private:
    struct Figures {
        double rate;         // documents per second, all devices
        double cpuMs;        // processor milliseconds per document
        double faults;       // page faults per document
        double waits;        // context switches per document of a thread that waited
        double preemptions;  // and of a thread that lost its core
    };
    std::map<std::pair<bool, int64_t>, Figures> rates_;
};

}  // namespace

// --documents=N: every device processes exactly N documents in each run (no calibration runs),
// so that system calls counted from outside (perf stat, strace -c) divide by a known count.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    long documents = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--documents=", 12) == 0 && (documents = std::atol(argv[i] + 12)) > 0) continue;
        std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
        return 1;
    }
    // items_per_second: documents per second, summed over the devices.
    for (const int tilted : {0, 1}) {
        auto* run = benchmark::RegisterBenchmark("ChequesThroughCompression", ChequesThroughCompression)
                        ->Arg(tilted)
                        ->UseRealTime()
                        ->Unit(benchmark::kMillisecond);
        for (int threads : {1, 2, 4, 8})
            if (threads < kCores) run->Threads(threads);
        run->Threads(kCores);
        if (documents) run->Iterations(documents);
    }
    benchmark::RegisterBenchmark("CodersAgainstPeers", CodersAgainstPeers)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond);
    ChequeOf(false);
    ScalingReporter reporter;
    const double loadBefore = LoadAverage();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintScaling(loadBefore);
    benchmark::Shutdown();
    return 0;
}
