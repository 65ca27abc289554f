// The page scanner's A4 page at 300 dpi through its side steps and its coders, grey and
// colour, on one core. Each iteration starts from the front side's native image (as the
// transfer and the rotation leave it) and times: the page crop search and the cut; for the
// colour page the true-colour conversion of its line-interleaved scan; for the grey page the
// G4 step as the G4 formats take the cut (binarisation, speck filter, coding), and our G4
// coder and libtiff's on the same binarised page, which must code to the same bytes; then the
// tone post-processing with the device's default settings (vertical streaks, gamma,
// brightness and contrast), and our JPEG writer as the compression step calls it (the sized
// writer, which reserves and commits its output as the stream grows) and libjpeg-turbo on the
// same post-processed pixels (quality 75, grey or 4:2:0). Every part is timed in the thread's processor time and
// in wall time; the counters are milliseconds per page, the mean over the iterations the run
// reports, and the peers' time over ours. After the runs it prints the ratios against the
// goals, with the load average.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "compression/NativeConverters.h"
#include "documents/DocumentMaker.h"
#include "documents/SideRenderer.h"
#include "imaging/Binarisation.h"
#include "imaging/Dib.h"
#include "imaging/DibOperations.h"
#include "imaging/G4Encoder.h"
#include "imaging/G4Writers.h"
#include "imaging/JpegWriters.h"
#include "page/images/ImageCropping.h"
#include "page/images/NativeImage.h"
#include "page/images/TonePostprocessing.h"
#include "page/sim/PageSideImage.h"
#include "support/images/ImageFixtures.h"
#include "support/images/TiffFixtures.h"
#include "ThreadClock.h"

namespace {

constexpr uint32_t kDpi = 300;
constexpr uint32_t kLineBytes = 2592;  // a 300-dpi line of the page scanner
constexpr int kQuality = 75;
constexpr int kG4Level = 5;
constexpr int kG4Speed = 4 + 256;  // the stored G4Speed setting: bit 8 set
constexpr int kSpeckSize = 5;
constexpr int kFront = 1;
constexpr int kGreyMode = 1, kTrueColourMode = 6;  // acquisition colour modes

// The native image of the front of an A4 sheet as the simulated page scanner's sensor sends
// its lines (the sheet top edge first) and the engine turns them: one row per scan line (grey),
// or one per colour line in turn (true colour on a sensor of one sample per pixel).
std::vector<BYTE> NativePage(bool colour) {
    const documents::DocumentDescription page = documents::MakeFullPage(7, 210, 297);
    documents::SideSettings settings;
    settings.dpi = kDpi;
    settings.colourMode = colour ? kTrueColourMode : kGreyMode;
    const documents::NativeScan scan = sim::PageSideScan(page, documents::Side::Front, settings, kLineBytes,
                                                         documents::kTrackFloorMm, false, sim::kPageScannerSensors);
    const sim::HalvoSideStream side = sim::HalvoFeeding::SideOfLines(nullptr, scan.lines, scan.geometry);
    // The side's buffer as the slice transfer leaves it: header, grey palette, the lines as sent.
    std::vector<BYTE> buffer = fixtures::UniformDib(kLineBytes, side.lines, 0, {8, int32_t(kDpi * 3937 / 100), false});
    std::copy(side.bytes.begin(), side.bytes.end(), buffer.begin() + imaging::kGreyDibPixelOffset);
    std::vector<BYTE> native(buffer.size());
    if (!page::BuildNativeImage(buffer.data(), {.page = true}, native.data(), native.size())) native.clear();
    return native;
}

const std::vector<BYTE>& NativeOf(bool colour) {
    static const std::vector<BYTE> grey = NativePage(false), rgb = NativePage(true);
    return colour ? rgb : grey;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The timed parts, in the order an iteration runs them.
enum Part { kCrop, kCut, kConvert, kG4Step, kBinarise, kG4, kLibtiff, kTone, kJpeg, kTurbo, kParts };
const char* const kPartNames[kParts] = {"crop",    "cut",     "convert", "g4_step", "binarise",
                                        "g4_code", "libtiff", "tone",    "jpeg",    "turbo"};

struct Totals {
    double processor[kParts] = {};
    double wall[kParts] = {};
};

// Times consecutive parts: Mark(part) ends `part`, which began where the previous one ended.
class PartClock {
public:
    explicit PartClock(Totals& totals) : totals_(totals) {}
    void Mark(Part part) {
        const double processor = ThreadSeconds(), wall = WallSeconds();
        totals_.processor[part] += processor - processor_;
        totals_.wall[part] += wall - wall_;
        Restart();
    }
    // Leaves out what ran since the last mark.
    void Restart() {
        processor_ = ThreadSeconds();
        wall_ = WallSeconds();
    }

private:
    Totals& totals_;
    double processor_ = ThreadSeconds();
    double wall_ = WallSeconds();
};

// The ratios of the last runs, for the summary.
struct Ratios {
    double jpegProcessor = 0, jpegWall = 0, g4Processor = 0, g4Wall = 0;
    double iterations = 0;
};
std::map<std::string, Ratios>& Summary() {
    static std::map<std::string, Ratios> summary;
    return summary;
}

// range(0): 0 the grey page, 1 the colour page.
void A4PageAgainstPeers(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    const std::vector<BYTE>& native = NativeOf(colour);
    const page::GvlbcSettings tone = page::DefaultGvlbc();
    const page::ToneTarget target{1, kFront, page::kPageDocumentType, 0};
    std::vector<BYTE> work(native.size());
    tjhandle turbo = tjInitCompress();
    std::vector<unsigned char> turboOut;
    Totals totals;
    bool fine = true, sameG4 = true;
    double jpegBytes = 0, turboBytes = 0, g4Bytes = 0;
    uint32_t width = 0, height = 0;
    for (auto _ : state) {
        // The side's buffer as the compression thread receives it.
        std::copy(native.begin(), native.end(), work.begin());
        PartClock clock(totals);
        DocumentRectangle rect;
        int32_t phase = 0;
        fine = page::ImageCroppingPage(work.data(), &rect, &phase, page::kThreeComponents, kFront, 0, {}) ==
                   page::kCropFound &&
               fine;
        clock.Mark(kCrop);
        imaging::WorkMemory cut;
        fine = CropDib8(work.data(), cut, rect.left, rect.top, rect.right, rect.bottom) >= 0 && fine;
        clock.Mark(kCut);
        compression::BmpImage converted;
        BYTE* image = cut.get();
        if (colour) {
            const compression::NativeColourSide side{kFront, phase, kDpi, {true}};
            fine = compression::NativeToTrueColour(side, cut.get(), converted) > 0 && fine;
            image = converted.Dib();
        }
        clock.Mark(kConvert);
        if (!fine) break;
        const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image);
        width = uint32_t(header.width);
        height = uint32_t(header.height);
        if (!colour) {
            // The G4 formats code the grey cut as it is, before the tone post-processing.
            BYTE* g4 = nullptr;
            const int g4Length = GrayDibToG4(image, &g4, kG4Level, kG4Speed, TRUE, kSpeckSize);
            clock.Mark(kG4Step);
            imaging::FreeImageMemory(g4);
            fine = g4Length > 0 && fine;
            g4Bytes += g4Length;
            // The coders side by side on one binarised page.
            std::vector<BYTE> bitonal(imaging::bitonal::DibBytes(width, height, true));
            clock.Restart();
            fine = imaging::bitonal::WriteAdaptiveBitonal(image, bitonal.data(), kG4Level, kG4Speed, true) > 0 && fine;
            clock.Mark(kBinarise);
            std::vector<BYTE> ours(imaging::g4::MaxStreamBytes(width, height));
            const fixtures::Bitmap bitmap = fixtures::BitmapOfDib(bitonal.data());
            clock.Restart();
            CG4 coder;
            const int ourLength = coder.Encode(bitonal.data(), ours.data(), ours.size());
            clock.Mark(kG4);
            const double wallStart = WallSeconds(), processorStart = ThreadSeconds();
            double libtiffCoding = 0;
            const std::vector<uint8_t> theirs = fixtures::EncodeG4WithLibtiff(bitmap, &libtiffCoding);
            // libtiff's coding and storing of the strip as it reports it in wall time, and the
            // processor time of the call scaled by the part of the call that was coding.
            const double callWall = WallSeconds() - wallStart, callProcessor = ThreadSeconds() - processorStart;
            totals.wall[kLibtiff] += libtiffCoding;
            totals.processor[kLibtiff] += callWall > 0 ? callProcessor * libtiffCoding / callWall : callProcessor;
            sameG4 = ourLength > 0 && size_t(ourLength) == theirs.size() &&
                     std::equal(theirs.begin(), theirs.end(), ours.begin()) && sameG4;
            clock.Restart();
        }
        fine = page::ApplyGVLBCPostproc(image, colour, target, tone, nullptr, 0) == 1 && fine;
        clock.Mark(kTone);
        BYTE* jpeg = nullptr;
        const int jpegLength = colour ? ColorDibToJpegSized(image, kQuality, &jpeg, kDpi)
                                      : GrayDibToJpegSized(image, kQuality, &jpeg, kDpi);
        clock.Mark(kJpeg);
        imaging::FreeImageMemory(jpeg);
        const BYTE* pixels = image + (colour ? imaging::kDibHeaderSize : imaging::kGreyDibPixelOffset);
        const int subsampling = colour ? TJSAMP_420 : TJSAMP_GRAY;
        turboOut.resize(tjBufSize(int(width), int(height), subsampling));
        clock.Restart();
        unsigned char* stream = turboOut.data();
        unsigned long turboLength = turboOut.size();
        fine = tjCompress2(turbo, pixels, int(width), 0, int(height), colour ? TJPF_BGR : TJPF_GRAY, &stream,
                           &turboLength, subsampling, kQuality, TJFLAG_NOREALLOC | TJFLAG_BOTTOMUP) == 0 &&
               jpegLength > 0 && fine;
        clock.Mark(kTurbo);
        jpegBytes += jpegLength;
        turboBytes += double(turboLength);
    }
    tjDestroy(turbo);
    if (!fine) return state.SkipWithError("a step or a coder failed");
    if (!sameG4) return state.SkipWithError("the G4 coders disagree");
    const double n = double(state.iterations());
    for (int part = 0; part < kParts; ++part) {
        const bool g4Part = part >= kG4Step && part <= kLibtiff;
        if ((colour && g4Part) || (!colour && part == kConvert)) continue;
        state.counters[std::string(kPartNames[part]) + "_cpu_ms"] = totals.processor[part] * 1000 / n;
        state.counters[std::string(kPartNames[part]) + "_wall_ms"] = totals.wall[part] * 1000 / n;
    }
    Ratios ratios;
    ratios.iterations = n;
    ratios.jpegProcessor = totals.processor[kTurbo] / totals.processor[kJpeg];
    ratios.jpegWall = totals.wall[kTurbo] / totals.wall[kJpeg];
    state.counters["jpeg_ratio_cpu"] = ratios.jpegProcessor;
    state.counters["jpeg_ratio_wall"] = ratios.jpegWall;
    state.counters["jpeg_bytes"] = jpegBytes / n;
    state.counters["turbo_bytes"] = turboBytes / n;
    if (!colour) {
        ratios.g4Processor = totals.processor[kLibtiff] / totals.processor[kG4];
        ratios.g4Wall = totals.wall[kLibtiff] / totals.wall[kG4];
        state.counters["g4_ratio_cpu"] = ratios.g4Processor;
        state.counters["g4_ratio_wall"] = ratios.g4Wall;
        state.counters["g4_bytes"] = g4Bytes / n;
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + (colour ? " colour" : " grey"));
    Summary()[colour ? "colour" : "grey"] = ratios;
}

void PrintGoals(double loadBefore) {
    std::printf(
        "\nA4 page at 300 dpi, front side, from its native image; ratios are the peer's time over ours for\n"
        "the coders alone on the same pixels (our sized JPEG writer, as the compression step calls it,\n"
        "against libjpeg-turbo's tjCompress2; our G4 coder against libtiff's G4 strip), mean over the\n"
        "iterations, in thread processor time (cpu) and wall time. Load average %.1f when the runs\n"
        "began, %.1f when they ended.\n",
        loadBefore, LoadAverage());
    std::printf("%-8s %-6s %10s %10s %7s %6s %s\n", "page", "coder", "ratio cpu", "ratio wall", "goal", "held",
                "iterations");
    const auto row = [](const char* page, const char* coder, double cpu, double wall, double goal, double n) {
        std::printf("%-8s %-6s %10.2f %10.2f %6.1fx %6s %.0f\n", page, coder, cpu, wall, goal,
                    cpu >= goal ? "yes" : "NO", n);
    };
    const auto& summary = Summary();
    if (auto grey = summary.find("grey"); grey != summary.end()) {
        row("grey", "JPEG", grey->second.jpegProcessor, grey->second.jpegWall, 2.0, grey->second.iterations);
        row("grey", "G4", grey->second.g4Processor, grey->second.g4Wall, 2.5, grey->second.iterations);
    }
    if (auto colour = summary.find("colour"); colour != summary.end())
        row("colour", "JPEG", colour->second.jpegProcessor, colour->second.jpegWall, 1.5, colour->second.iterations);
}

}  // namespace

BENCHMARK(A4PageAgainstPeers)->Arg(0)->Arg(1)->ArgName("colour")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Rendered before any timing.
    NativeOf(false);
    NativeOf(true);
    const double loadBefore = LoadAverage();
    benchmark::RunSpecifiedBenchmarks();
    PrintGoals(loadBefore);
    benchmark::Shutdown();
    return 0;
}
