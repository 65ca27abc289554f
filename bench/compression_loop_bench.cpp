// Documents per second through the compression thread's side steps for a 200-dpi grey cheque,
// front and rear, each side cropped, cut, turned into a grey JPEG and a G4 TIFF, the front
// with two snippets; on one core and with one device per core, with the time of each step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "common/DeviceParameters.h"
#include "compression/DocumentCropper.h"
#include "compression/ImageEncoding.h"
#include "compression/SideSnippets.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "imaging/DibOperations.h"
#include "imaging/TiffContainer.h"

using namespace compression;

namespace {

enum Step { kCrop, kCut, kSnippets, kJpeg, kG4, kTiff, kSteps };
const char* const kStepNames[kSteps] = {"crop_ms", "cut_ms", "snippets_ms", "jpeg_ms", "g4_ms", "tiff_ms"};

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

// One side as the compression thread makes it; false when a step failed.
bool ProcessSide(std::vector<BYTE>& native, int front, const ExtendedParameters& extended,
                 const _DeviceParameters& parameters, double* totals) {
    StepClock clock(totals);
    SideCropRequest request;
    request.native = native.data();
    request.side = front;
    const SideCropResult crop = CropAndDeskewSide(request, extended, {});
    clock.Mark(kCrop);
    if (crop.outcome != SideCropResult::Outcome::Cropped) return false;
    BYTE* cut = nullptr;
    if (CropDib8(native.data(), &cut, crop.rect.left, crop.rect.top, crop.rect.right, crop.rect.bottom) < 0) return false;
    imaging::ImageMemory cropped(cut);
    clock.Mark(kCut);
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
    const int size = AddG4PageToTiff(&tiff, &capacity, int32_t(g4.width), int32_t(g4.height), g4.data.get(), g4.size, 200);
    imaging::FreeImageMemory(tiff);
    clock.Mark(kTiff);
    return size > 0;
}

// range(0): 0 a straight cheque, 1 a cheque tilted by 2 degrees with straightening on.
void ChequesThroughCompression(benchmark::State& state) {
    const bool deskew = state.range(0) != 0;
    const Cheque cheque = ScanCheque(deskew ? 2.0 : 0.0);
    ExtendedParameters extended;
    extended.enableAutoDeskew = deskew ? 1 : 0;
    const _DeviceParameters parameters = TwoFrontSnippets();
    double totals[kSteps] = {};
    for (auto _ : state) {
        state.PauseTiming();
        Cheque work = cheque;  // the crop may turn the native image in place
        state.ResumeTiming();
        for (int i = 0; i < 2; ++i)
            if (!ProcessSide(work.sides[i], i == 0 ? 1 : 0, extended, parameters, totals)) {
                state.SkipWithError("a side step failed");
                return;
            }
    }
    state.SetItemsProcessed(state.iterations());
    for (int step = 0; step < kSteps; ++step)
        state.counters[kStepNames[step]] =
            benchmark::Counter(totals[step] / double(state.iterations()), benchmark::Counter::kAvgThreads);
    state.SetLabel(deskew ? "2-degree tilt, straightened" : "straight");
}

const int kCores = int(std::max(1u, std::thread::hardware_concurrency()));

}  // namespace

// items_per_second: documents per second (summed over the devices with one device per core).
BENCHMARK(ChequesThroughCompression)->Arg(0)->Arg(1)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ChequesThroughCompression)->Arg(0)->Arg(1)->Threads(kCores)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
