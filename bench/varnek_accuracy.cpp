// Accuracy of the Varnek readers at 200 and 300 dpi, in two parts:
//  - characters: the networks of E-13B, CMC-7 and the two OCR-B readers over single rendered
//    characters, with the scanner degradations of the training from other seeds, decided with
//    each font's own rule: substitutions, rejects, characters per second;
//  - lines: code lines of simulated cheques in E-13B and CMC-7, scanned by the simulator's
//    document renderer (tilt, background, sensor noise), cropped and straightened by the
//    engine's own steps and read through libVarnek.so as the engine reads them (the whole front
//    image with the font's band above the bottom edge), each font and resolution three times:
//    printed from the glyph model the networks were trained on ("model"), from the held-out
//    drawing of the glyphs (codeline/HeldOutGlyphs.h, "held-out"), and from the held-out drawing
//    with scanner faults the training never draws (support/recognition/HeldOutScan.h,
//    "degraded"): exact lines, the character error rate (rejects and substitutions), rejects,
//    characters accepted but wrong (a wrong, missing or extra character) and lines per second,
//    the substitutions and, after "rejected", the characters rejected.
//
//   varnek_accuracy [characters per network (20000)] [lines per font and resolution (1000)]
//                   [models folder]
//
// Either count may be 0 to leave its part out; with VARNEK_SHOW_LINES set each line not read
// exactly is shown under the one printed. Without a folder the shipped models are used
// through their approved digests; the files of a folder given are taken as approved for the
// characters part (to measure models before they are shipped). Times are the thread's CPU time.
// A substitution (a wrong, missing or extra character) is worse than a reject: each is listed
// as truth -> read.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "ThreadClock.h"
#include "CharacterDecision.h"
#include "CharacterSamples.h"
#include "ClassLabels.h"
#include "FontNetworks.h"
#include "ModelFiles.h"
#include "OcrBGlyphs.h"
#include "BitmapFile.h"
#include "compression/DocumentCropper.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "imaging/DibOperations.h"
#include "support/recognition/CodelineScore.h"
#include "support/recognition/HeldOutScan.h"
#include "varnek/VarnekApi.h"

using namespace varnek;
using namespace varnek::tools;

namespace {

constexpr uint32_t kHeldOutSeed = 0x5eed0000;  // the trainer's seeds are small numbers

// Substitutions (truth -> read) and their count.
struct Confusions {
    std::map<std::pair<std::string, std::string>, int> pairs;
    long total = 0;
    void Add(const std::string& truth, const std::string& read) {
        ++pairs[{truth, read}];
        ++total;
    }
    std::string List() const {
        std::string listed;
        for (const auto& [pair, times] : pairs)
            listed += " " + (pair.first.empty() ? "_" : pair.first) + "->" + (pair.second.empty() ? "_" : pair.second) +
                      (times > 1 ? "x" + std::to_string(times) : "");
        return listed;
    }
};

struct Network {
    const char* folder;
    int font;
    FieldFont rendered;
};

const Network kNetworks[] = {
    {"model_e13b", kFontE13B, FieldFont::E13B},
    {"model_cmc7", kFontCMC7, FieldFont::CMC7},
    {"model_ocrb_alpha", kFontOcrBAlpha, FieldFont::OcrB},
    {"model_ocrb_numeric", kFontOcrBNumeric, FieldFont::OcrB},
};

std::unique_ptr<CVarnek> NetworkFor(int font) {
    if (font == kFontE13B) return std::make_unique<CVarnekE13B>();
    if (font == kFontCMC7) return std::make_unique<CVarnekCMC7>();
    return std::make_unique<CVarnekOcrB>();
}

// Takes the files of a folder as approved (in place of the shipped ones).
void Approve(CVarnek& network, const std::string& folder, const std::string& prefix) {
    network.Digests() = HashTable();
    for (const char* name : {"w1k.txt", "w2k.txt", "b1k.txt", "b2k.txt", "b3.txt", "b4.txt", "w3.txt", "w4.txt"}) {
        std::string bytes;
        Digest digest{};
        if (ReadWholeFile(folder + "/" + name, bytes, CVarnek::kMaxModelFile) && Sha256(bytes, digest))
            network.Digests().Register(prefix + name, digest);
    }
}

Decision Decide(int font, const CVarnek& network, std::string_view labels) {
    const arma::rowvec p = network.GetProbabilities(), l = network.GetLogits();
    switch (font) {
        case kFontE13B: return DecideE13B(p, l, labels, '?');
        case kFontCMC7: return DecideCMC7(p, l, labels, false, '?');
        case kFontOcrBAlpha: return DecideOcrBAlpha(p, labels, false, '?');
        default: return DecideOcrBNumeric(p, labels, false, '?');
    }
}

void Characters(long count, const std::string& root, bool approveFolder) {
    OcrBGlyphs glyphs;
    std::printf("%-20s %4s %9s %12s %9s %10s  substitutions\n", "network", "dpi", "chars", "subst/10k", "rejects",
                "chars/s");
    for (const Network& n : kNetworks) {
        for (const int dpi : {200, 300}) {
            const int size = dpi == 300 ? CVarnek::kInputSize300 : CVarnek::kInputSize200;
            const std::string folder = root + "/" + n.folder + (dpi == 200 ? "/200" : "");
            std::unique_ptr<CVarnek> network = NetworkFor(n.font);
            if (approveFolder) Approve(*network, folder, std::string(n.folder) + (dpi == 200 ? "\\200\\" : "\\"));
            if (network->LoadModel(folder) != 0) {
                std::printf("%-20s %4d  not loaded from %s\n", n.folder, dpi, folder.c_str());
                continue;
            }
            SampleSettings settings;
            settings.font = n.rendered;
            settings.dotsPerInch = dpi;
            settings.inputSize = size;
            settings.labels = std::string(ClassLabels(n.font, size));
            settings.noClassShare = 0;
            long read = 0, rejects = 0;
            Confusions confusions;
            double seconds = 0;
            for (long i = 0; read < count; ++i) {
                const std::optional<CharacterSample> sample = MakeSample(settings, kHeldOutSeed + dpi, i, &glyphs);
                if (!sample) continue;
                const double started = ThreadSeconds();
                network->Predict(sample->canvas);
                const Decision decision = Decide(n.font, *network, settings.labels);
                seconds += ThreadSeconds() - started;
                ++read;
                const char truth = settings.labels[static_cast<size_t>(sample->label)];
                if (!decision || *decision == '?') ++rejects;
                else if (*decision != truth && !(truth == 'O' && *decision == '0'))
                    confusions.Add(std::string(1, truth), std::string(1, *decision));
            }
            std::printf("%-20s %4d %9ld %12.2f %8.3f%% %10.0f %s\n", n.folder, dpi, read,
                        1e4 * static_cast<double>(confusions.total) / read, 100.0 * rejects / read, read / seconds,
                        confusions.List().c_str());
            std::fflush(stdout);
        }
    }
}

// The cheque's front as the engine has it after cropping and straightening, as a bitmap file;
// with `faults`, the held-out scanner faults on it first.
std::vector<uint8_t> CroppedFront(const documents::DocumentDescription& cheque, uint32_t dpi, bool faults) {
    const documents::NativeScan scan =
        documents::ScanSide(cheque, documents::Side::Front, {dpi, 1, documents::kTrackFloorMm});
    std::vector<BYTE> native = documents::NativeScanToDib(scan, documents::Side::Front);
    compression::SideCropRequest request;
    request.native = native.data();
    request.side = 1;
    request.acquisitionDpi = dpi;
    compression::ExtendedParameters parameters;
    parameters.enableAutoDeskew = 1;
    const compression::SideCropResult crop = compression::CropAndDeskewSide(request, parameters, {});
    if (crop.outcome != compression::SideCropResult::Outcome::Cropped) return {};
    imaging::WorkMemory cut;
    if (CropDib8(native.data(), cut, crop.rect.left, crop.rect.top, crop.rect.right, crop.rect.bottom) < 0) return {};
    int32_t width = 0, height = 0;
    std::memcpy(&width, cut.get() + 4, 4);
    std::memcpy(&height, cut.get() + 8, 4);
    // The engine's DIB rows follow each other without padding, bottom row first.
    cv::Mat image(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.ptr<uint8_t>(height - 1 - y), cut.get() + 1064 + static_cast<size_t>(y) * width, width);
    if (faults)
        sorvel::test::DegradeHeldOut(image.data, image.cols, image.rows, static_cast<int>(image.step), cheque.seed);
    const int32_t ppm = documents::PelsPerMetre(dpi);
    return BitmapBytes(image, true, ppm, ppm);
}

void Lines(long count, const std::string& root) {
    std::printf("\n%-8s %4s %-9s %7s %8s %9s %8s %9s %9s %9s  substitutions\n", "font", "dpi", "glyphs", "lines",
                "exact", "chars", "CER", "rejects", "wrong", "lines/s");
    struct Font {
        const char* name;
        codeline::Font font;
        int code;
        int bandLeft;  // the engine's reading band: 10 mm above a 1 mm margin, side margins in mm
    };
    enum class Drawing { Model, HeldOut, Degraded };
    for (const Font& f : {Font{"E-13B", codeline::Font::E13B, 1, 5}, Font{"CMC-7", codeline::Font::CMC7, 2, 1}}) {
        const int session = ocr_open_session(f.code);
        const std::string folder = root + (f.code == 1 ? "/model_e13b" : "/model_cmc7");
        if (ocr_set_config_folder(session, folder.c_str(), static_cast<int>(folder.size())) != 0) {
            std::printf("%-8s  no model in %s\n", f.name, folder.c_str());
            ocr_close_session(session);
            continue;
        }
        ocr_reset_rect_text(session);
        ocr_add_rect_text_ex(session, 0, 0, 1, 1, 1, 1);
        const int band = ocr_add_rect_text_ex(session, -10, 0, f.bandLeft, f.bandLeft, 1, 1);
        for (const uint32_t dpi : {200u, 300u})
            for (const Drawing drawing : {Drawing::Model, Drawing::HeldOut, Drawing::Degraded}) {
                sorvel::test::CodelineScore score;
                double seconds = 0;
                for (long i = 0; score.Lines() < count; ++i) {
                    documents::DocumentDescription cheque =
                        documents::MakeCheque(f.font, kHeldOutSeed + static_cast<uint32_t>(i) * 7 + dpi);
                    cheque.heldOutGlyphs = drawing != Drawing::Model;
                    std::vector<uint8_t> bitmap = CroppedFront(cheque, dpi, drawing == Drawing::Degraded);
                    if (bitmap.empty()) continue;
                    char text[256];
                    const double started = ThreadSeconds();
                    const int answer = ocr_read_from_bitmap(
                        session, band, bitmap.data(), static_cast<int>(bitmap.size()), 0, 5, 0, text, sizeof text);
                    seconds += ThreadSeconds() - started;
                    const long wrongBefore = score.Substitutions() + score.Rejects();
                    score.Add(cheque.codeline, answer == 0 ? text : "");
                    if (std::getenv("VARNEK_SHOW_LINES") && score.Substitutions() + score.Rejects() > wrongBefore)
                        std::printf("  %s\n  %s\n", cheque.codeline.c_str(), answer == 0 ? text : "");
                }
                const double lines = static_cast<double>(score.Lines()),
                             characters = static_cast<double>(score.Characters());
                const std::string rejected = score.RejectList();
                std::printf("%-8s %4u %-9s %7ld %7.2f%% %9ld %7.3f%% %8.3f%% %8.3f%% %9.0f %s%s%s\n", f.name, dpi,
                            drawing == Drawing::Model     ? "model"
                            : drawing == Drawing::HeldOut ? "held-out"
                                                          : "degraded",
                            score.Lines(), 100.0 * static_cast<double>(score.ExactLines()) / lines, score.Characters(),
                            100.0 * static_cast<double>(score.Rejects() + score.Substitutions()) / characters,
                            100.0 * static_cast<double>(score.Rejects()) / characters,
                            100.0 * static_cast<double>(score.Substitutions()) / characters, lines / seconds,
                            score.SubstitutionList().c_str(), rejected.empty() ? "" : "  rejected", rejected.c_str());
                std::fflush(stdout);
            }
        ocr_close_session(session);
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);
    const long characters = argc > 1 ? std::atol(argv[1]) : 20000;
    const long lines = argc > 2 ? std::atol(argv[2]) : 1000;
    const std::string given = argc > 3 ? argv[3] : "";
    const std::string root = given.empty() ? std::string(VARNEK_SHIPPED_MODELS) : given;
    if (characters > 0) Characters(characters, root, !given.empty());
    if (lines > 0) Lines(lines, root);
    return 0;
}
