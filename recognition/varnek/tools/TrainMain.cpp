// varnek_train: trains one network of a font at one resolution from rendered characters and
// writes its model folder with the settings that made it.
//
//   varnek_train <e13b|cmc7|ocrb_alpha|ocrb_numeric> <200|300> <models folder>
//                [seed] [samples per epoch] [epochs] [threads]
//
// The same arguments give the same files. Samples are drawn afresh for every epoch: a third
// are characters cut by their ink's bounds, two thirds what the font's reader shows its network.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <thread>

#include <opencv2/core/utility.hpp>

#include "CharacterSamples.h"
#include "ClassLabels.h"
#include "ModelWriter.h"
#include "NetworkTrainer.h"
#include "OcrBGlyphs.h"
#include "ReadingSamples.h"

using namespace varnek;
using namespace varnek::tools;

namespace {

struct FontChoice {
    const char* name;
    int code;
    FieldFont font;
    Architecture shape300;
    Architecture shape200;
};

// E-13B at 200 dpi has more maps: its narrow characters (the "1" read without its flag) need them.
const FontChoice kFonts[] = {
    {"e13b", kFontE13B, FieldFont::E13B, {44, 6, 3, 8, 3, 48, 0}, {32, 8, 3, 12, 3, 64, 0}},
    {"cmc7", kFontCMC7, FieldFont::CMC7, {44, 6, 3, 8, 3, 48, 0}, {32, 6, 3, 8, 3, 48, 0}},
    {"ocrb_alpha", kFontOcrBAlpha, FieldFont::OcrB, {44, 8, 3, 12, 3, 64, 0}, {32, 8, 3, 12, 3, 64, 0}},
    {"ocrb_numeric", kFontOcrBNumeric, FieldFont::OcrB, {44, 6, 3, 8, 3, 48, 0}, {32, 6, 3, 8, 3, 48, 0}},
};

// Stroke changes in inches: CMC-7 bars are 0.15 mm wide and cannot lose as much.
DegradationRanges RangesFor(FieldFont font, int dpi) {
    DegradationRanges ranges;
    const double thinner = font == FieldFont::CMC7 ? 0.0008 : 0.002;
    const double thicker = font == FieldFont::CMC7 ? 0.002 : 0.0027;
    ranges.stroke[0] = -thinner * dpi;
    ranges.stroke[1] = thicker * dpi;
    if (font == FieldFont::OcrB) return ranges;
    // What scanned code lines show: horizontal strokes heavier by up to 1.5 pixels at 200 dpi,
    // light print down to outlines, pen strokes or text touching the band, a scan at another
    // resolution resampled, the scanner's own threshold, and a size within 10 % once the
    // line's scale is known.
    ranges.inkGain[1] = 0.0075 * dpi;
    ranges.lightChance = 0.06;
    ranges.strokeChance = 0.08;
    ranges.resampleChance = 0.4;
    ranges.bitonalChance = 0.2;
    ranges.scale[0] = 0.90;
    ranges.scale[1] = 1.10;
    // CMC-7 is read by its shapes as the bars close into them, not by one drawing's: round
    // strokes from ellipses to squarer ones, the shape bent by up to 8 % of its span and height,
    // the bars' pieces ending up to 5 % of the height away from the model's.
    if (font == FieldFont::CMC7) {
        ranges.roundness[0] = 2;
        ranges.roundness[1] = 6;
        ranges.warp[1] = 0.08;
        ranges.shapeShift[1] = 0.05;
    }
    return ranges;
}

// A third of the samples are characters cut by the bounds of their ink, two thirds what
// readings of rendered fields show their networks (about ten a field).
std::vector<CharacterSample> Draw(const SampleSettings& settings, uint32_t seed, uint64_t first, size_t count,
                                  int threads) {
    const size_t fields = count / 15, characters = count / 3;
    std::vector<std::vector<CharacterSample>> drawn(characters + fields);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            OcrBGlyphs glyphs;
            for (size_t i = static_cast<size_t>(t); i < drawn.size(); i += static_cast<size_t>(threads)) {
                if (i < characters) {
                    if (auto sample = MakeSample(settings, seed, first + i, &glyphs))
                        drawn[i].push_back(std::move(*sample));
                } else {
                    drawn[i] = MakeReadingSamples(settings, seed, first + i, &glyphs);
                }
            }
        });
    for (std::thread& worker : workers) worker.join();
    std::vector<CharacterSample> samples;
    for (auto& set : drawn)
        for (CharacterSample& sample : set) samples.push_back(std::move(sample));
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s <e13b|cmc7|ocrb_alpha|ocrb_numeric> <200|300> <models folder> "
                     "[seed] [samples per epoch] [epochs] [threads]\n",
                     argv[0]);
        return 2;
    }
    // The samples are drawn on threads of our own: OpenCV's own would only compete with them.
    cv::setNumThreads(0);
    const std::string fontName = argv[1];
    const int dpi = std::atoi(argv[2]);
    const std::string root = argv[3];
    const uint32_t seed = argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 1;
    const size_t perEpoch = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 40000;
    const int epochs = argc > 6 ? std::atoi(argv[6]) : 6;
    const int threads = argc > 7 ? std::atoi(argv[7]) : 4;
    const auto choice =
        std::find_if(std::begin(kFonts), std::end(kFonts), [&](const FontChoice& f) { return fontName == f.name; });
    if (choice == std::end(kFonts) || (dpi != 200 && dpi != 300)) {
        std::fprintf(stderr, "unknown font or resolution\n");
        return 2;
    }

    SampleSettings settings;
    settings.font = choice->font;
    settings.dotsPerInch = dpi;
    settings.inputSize = dpi == 300 ? 44 : 32;
    settings.labels = std::string(ClassLabels(choice->code, settings.inputSize));
    settings.ranges = RangesFor(choice->font, dpi);
    // E-13B lines start close to the reading area's left edge on long cheques.
    if (choice->font == FieldFont::E13B) settings.cutShare = 0.15;
    Architecture shape = dpi == 300 ? choice->shape300 : choice->shape200;
    shape.input = settings.inputSize;
    shape.classes = static_cast<int>(settings.labels.size());
    NetworkTrainer trainer(shape, seed);

    const int batch = 64;
    const double startRate = 2e-3, endRate = 5e-5;
    const auto started = std::chrono::steady_clock::now();
    std::mt19937 shuffle(seed);
    for (int epoch = 0; epoch < epochs; ++epoch) {
        std::vector<CharacterSample> samples =
            Draw(settings, seed, static_cast<uint64_t>(epoch) * perEpoch, perEpoch, threads);
        std::vector<size_t> order(samples.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), shuffle);
        double loss = 0;
        size_t steps = 0;
        const size_t totalSteps = static_cast<size_t>(epochs) * (order.size() / batch);
        for (size_t start = 0; start + batch <= order.size(); start += batch, ++steps) {
            const double progress = static_cast<double>(epoch * (order.size() / batch) + steps) / totalSteps;
            const double rate = endRate + 0.5 * (startRate - endRate) * (1 + std::cos(3.14159265 * progress));
            std::vector<const cv::Mat*> images;
            std::vector<int> labels;
            for (size_t k = start; k < start + batch; ++k) {
                images.push_back(&samples[order[k]].canvas);
                labels.push_back(samples[order[k]].label);
            }
            loss += trainer.Step(images, labels, rate);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("epoch %d: %zu samples, loss %.4f, %.0f s\n", epoch + 1, samples.size(),
                    loss / std::max<size_t>(steps, 1), seconds);
        std::fflush(stdout);
    }

    const std::string folder = root + "/model_" + fontName + (dpi == 200 ? "/200" : "");
    if (!WriteModel(folder, trainer.Weights())) {
        std::fprintf(stderr, "cannot write %s\n", folder.c_str());
        return 1;
    }
    std::ofstream(folder + "/training.settings")
        << "# Made by: varnek_train " << fontName << " " << dpi << " <models folder> " << seed << " " << perEpoch << " "
        << epochs << " " << threads << "\n"
        << "seed " << seed << "\nsamples_per_epoch " << perEpoch << "\nepochs " << epochs << "\nbatch " << batch
        << "\nrate " << startRate << " to " << endRate << " (cosine)\n"
        << "architecture conv " << shape.maps1 << "x" << shape.kernel1 << "x" << shape.kernel1 << ", conv "
        << shape.maps2 << "x" << shape.kernel2 << "x" << shape.kernel2 << ", dense " << shape.hidden << ", classes "
        << shape.classes << ", input " << shape.input << "\n"
        << "stroke " << settings.ranges.stroke[0] << " to " << settings.ranges.stroke[1] << " px; horizontal strokes "
        << "heavier by up to " << settings.ranges.inkGain[1] << " px; light print " << settings.ranges.lightChance
        << ", pen strokes " << settings.ranges.strokeChance << ", resampled " << settings.ranges.resampleChance
        << ", thresholded " << settings.ranges.bitonalChance << ", scale " << settings.ranges.scale[0] << " to "
        << settings.ranges.scale[1] << ", round strokes of exponent " << settings.ranges.roundness[0] << " to "
        << settings.ranges.roundness[1] << ", bent by up to " << settings.ranges.warp[1]
        << ", bars' ends moved by up to " << settings.ranges.shapeShift[1]
        << " of the height; other degradations: the defaults of DegradationRanges\nno_class_share "
        << settings.noClassShare << "\ncut_share " << settings.cutShare
        << "\nsamples: a third cut by the ink's bounds, two thirds from readings of rendered fields\n";
    std::printf("wrote %s\n", folder.c_str());
    return 0;
}
