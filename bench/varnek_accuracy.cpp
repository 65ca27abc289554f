// Accuracy of the Varnek character networks over rendered characters: substitutions, rejects
// and characters per second for E-13B, CMC-7 and the two OCR-B readers at 200 and 300 dpi.
//
//   varnek_accuracy [characters per network (20000)] [models folder]
//
// The characters are rendered with the scanner degradations of the training, from other seeds
// than the training's, and decided with each font's own rule. Without a folder the shipped
// models are read through their approved digests; the files of a folder given are taken as
// approved (to measure models before they are shipped). A substitution (a wrong character) is
// worse than a reject: each is listed as truth -> read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <opencv2/core/utility.hpp>
#include <string>

#include "CharacterDecision.h"
#include "CharacterSamples.h"
#include "ClassLabels.h"
#include "FontNetworks.h"
#include "ModelFiles.h"
#include "OcrBGlyphs.h"

using namespace varnek;
using namespace varnek::tools;

namespace {

constexpr uint32_t kHeldOutSeed = 0x5eed0000;  // the trainer's seeds are small numbers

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

// Takes the files of a folder as approved.
void Approve(CVarnek& network, const std::string& folder, const std::string& prefix) {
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
        case kFontE13B: return DecideE13B(p, l, labels, false, '?');
        case kFontCMC7: return DecideCMC7(p, l, labels, false, '?');
        case kFontOcrBAlpha: return DecideOcrBAlpha(p, labels, false, '?');
        default: return DecideOcrBNumeric(p, labels, false, '?');
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);
    const long count = argc > 1 ? std::atol(argv[1]) : 20000;
    const std::string given = argc > 2 ? argv[2] : "";
    const std::string root = given.empty() ? std::string(VARNEK_SHIPPED_MODELS) : given;
    OcrBGlyphs glyphs;
    std::printf("%-20s %4s %9s %12s %9s %10s  substitutions\n", "network", "dpi", "chars", "subst/10k", "rejects",
                "chars/s");
    for (const Network& n : kNetworks) {
        for (const int dpi : {200, 300}) {
            const int size = dpi == 300 ? CVarnek::kInputSize300 : CVarnek::kInputSize200;
            const std::string folder = root + "/" + n.folder + (dpi == 200 ? "/200" : "");
            std::unique_ptr<CVarnek> network = NetworkFor(n.font);
            if (!given.empty()) Approve(*network, folder, std::string(n.folder) + (dpi == 200 ? "\\200\\" : "\\"));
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
            long read = 0, substitutions = 0, rejects = 0;
            std::map<std::pair<char, char>, int> confusions;
            double seconds = 0;
            for (long i = 0; read < count; ++i) {
                const std::optional<CharacterSample> sample = MakeSample(settings, kHeldOutSeed + dpi, i, &glyphs);
                if (!sample) continue;
                const auto started = std::chrono::steady_clock::now();
                network->Predict(sample->canvas);
                const Decision decision = Decide(n.font, *network, settings.labels);
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                ++read;
                const char truth = settings.labels[static_cast<size_t>(sample->label)];
                if (!decision || *decision == '?')
                    ++rejects;
                else if (*decision != truth && !(truth == 'O' && *decision == '0')) {
                    ++substitutions;
                    ++confusions[{truth, *decision}];
                }
            }
            std::string listed;
            for (const auto& [pair, times] : confusions)
                listed += std::string(" ") + pair.first + "->" + pair.second + (times > 1 ? "x" + std::to_string(times) : "");
            std::printf("%-20s %4d %9ld %12.2f %8.3f%% %10.0f %s\n", n.folder, dpi, read, 1e4 * substitutions / read,
                        100.0 * rejects / read, read / seconds, listed.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
