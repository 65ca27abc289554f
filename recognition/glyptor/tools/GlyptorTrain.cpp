// Makes the code-line reader's six data files from the glyph model:
//   glyptor_train <output folder> [--seed N] [--tiny]
// writes <output folder>/CorvanOCRParms/Data/data.a1 ... data.c2, enciphered as the reader
// expects, and <output folder>/TRAINING.txt with the seed and settings. The same seed and
// settings make the same files. --tiny makes a small set quickly (for tests).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "GlyphSampler.h"
#include "NetworkTrainer.h"
#include "glyptor/KnnClassifier.h"
#include "glyptor/ParamFileReader.h"
#include "glyptor/Recognize.h"

namespace {

struct TrainSettings {
    uint32_t seed = 2911;
    int networkSamples = 1000;  // per class
    int epochs = 30;
    double rate = 0.05;
    int hidden = 500;
    int templateSamples = 300;
    int pcaSamples = 800;  // the nearest neighbours' pool per class
    int eigens = 60;
    SampleSettings samples;
};

struct FontFiles {
    std::string network, knn, templates;
    std::string report;
};

Glyptor_SImageData View(const cv::Mat& grey) {
    Glyptor_SImageData rec;
    rec.height = static_cast<uint32_t>(grey.rows);
    rec.width = static_cast<uint32_t>(grey.cols);
    rec.stride = static_cast<uint32_t>(grey.step);
    rec.resolution = 200;
    rec.puchImageData = const_cast<uint8_t*>(grey.data);
    return rec;
}

cv::Mat Prepared(int method, int font, const GlyphSample& sample, int canvasWidth = 0, int canvasHeight = 0) {
    const Glyptor_SImageData rec = View(sample.grey);
    cv::Mat prepared;
    if (CRecognize::PrepareCharacter(method, font, &rec, sample.box, canvasWidth, canvasHeight, prepared) !=
        Glyptor_SUCCESS)
        throw std::runtime_error("a sample could not be prepared");
    return prepared;
}

std::vector<float> Inputs(const cv::Mat& prepared) {
    std::vector<float> x(prepared.total());
    for (size_t i = 0; i < x.size(); ++i) x[i] = prepared.data[i] / 255.0f;
    return x;
}

FontFiles TrainFont(codeline::Font which, const TrainSettings& settings) {
    const int font = which == codeline::Font::E13B ? kFontE13B : kFontCMC7;
    const int classes = font == kFontE13B ? kE13BClasses : kCMC7Classes;
    const uint32_t fontSeed = settings.seed * 16 + static_cast<uint32_t>(font);
    FontFiles files;
    char line[256];

    // The network.
    GlyphSampler networkSampler(settings.samples, fontSeed * 4 + 0);
    std::vector<std::vector<float>> inputs;
    std::vector<int> labels;
    for (int n = 0; n < settings.networkSamples; ++n)
        for (int c = 0; c < classes; ++c) {
            inputs.push_back(Inputs(Prepared(0, font, networkSampler.Sample(which, kSymbolClasses[c]))));
            labels.push_back(c);
        }
    NetworkTrainer trainer(CNeuralNetwork::kInputs, settings.hidden, classes, fontSeed * 4 + 1);
    for (int epoch = 0; epoch < settings.epochs; ++epoch)
        trainer.Epoch(inputs, labels, settings.rate * (epoch < settings.epochs * 2 / 3 ? 1.0 : 0.2));
    int correct = 0;
    for (size_t i = 0; i < inputs.size(); ++i) correct += trainer.Classify(inputs[i]) == labels[i];
    std::snprintf(line, sizeof(line), "  network: %d samples per class, %d epochs, %.2f %% of the training set right\n",
                  settings.networkSamples, settings.epochs, 100.0 * correct / static_cast<double>(inputs.size()));
    files.report += line;
    files.network = trainer.WeightsText();

    // Templates: the mean prepared character of each class.
    GlyphSampler templateSampler(settings.samples, fontSeed * 4 + 2);
    cv::FileStorage templates(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    for (int c = 0; c < classes; ++c) {
        cv::Mat sum = cv::Mat::zeros(16, 16, CV_32F);
        for (int n = 0; n < settings.templateSamples; ++n) {
            cv::Mat prepared;
            Prepared(2, font, templateSampler.Sample(which, kSymbolClasses[c])).convertTo(prepared, CV_32F);
            sum += prepared;
        }
        cv::Mat mean;
        sum.convertTo(mean, CV_8U, 1.0 / settings.templateSamples);
        templates << "TemplateName_" + std::to_string(c) << mean;
    }
    files.templates = templates.releaseAndGetString();

    // Nearest neighbours: eigen-images from a pool of samples per class; each class's training
    // projections are the centres of as many clusters of its pool's projections as the file
    // holds per class, so that the few rows cover the class's variations.
    GlyphSampler knnSampler(settings.samples, fontSeed * 4 + 3);
    const int perClass = CKnnClassifier::SamplesPerClass(font);
    const int poolPerClass = std::max(settings.pcaSamples, perClass);
    std::vector<GlyphSample> drawn;
    int canvasWidth = 0, canvasHeight = 0;
    for (int c = 0; c < classes; ++c)
        for (int n = 0; n < poolPerClass; ++n) {
            drawn.push_back(knnSampler.Sample(which, kSymbolClasses[c]));
            canvasWidth = std::max(canvasWidth, drawn.back().box.nWidth);
            canvasHeight = std::max(canvasHeight, drawn.back().box.nHeight);
        }
    const int side = CKnnClassifier::kSide;
    cv::Mat data(static_cast<int>(drawn.size()), side * side, CV_32F);
    for (size_t i = 0; i < drawn.size(); ++i)
        Prepared(1, font, drawn[i], canvasWidth, canvasHeight)
            .reshape(1, 1)
            .convertTo(data.row(static_cast<int>(i)), CV_32F);
    const int eigens = std::min(settings.eigens, data.rows - 1);
    const cv::PCA pca(data, cv::noArray(), cv::PCA::DATA_AS_ROW, eigens);
    const int faces = classes * perClass;
    cv::Mat projections(faces, eigens, CV_32F), people(1, faces, CV_32S);
    cv::theRNG().state = fontSeed;
    for (int c = 0; c < classes; ++c) {
        const cv::Mat pool = pca.project(data.rowRange(c * poolPerClass, (c + 1) * poolPerClass));
        cv::Mat centres;
        if (poolPerClass > perClass) {
            cv::Mat assignment;
            cv::kmeans(pool, perClass, assignment,
                       cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 0.01), 2,
                       cv::KMEANS_PP_CENTERS, centres);
        } else {
            centres = pool;
        }
        centres.copyTo(projections.rowRange(c * perClass, (c + 1) * perClass));
        people.colRange(c * perClass, (c + 1) * perClass).setTo(c);
    }
    cv::FileStorage knn(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    knn << "FixedCharSize_Width" << canvasWidth << "FixedCharSize_Height" << canvasHeight << "nEigens" << eigens
        << "nTrainFaces" << faces << "trainPersonNumMat" << people << "eigenValMat" << pca.eigenvalues.reshape(1, 1)
        << "projectedTrainFaceMat" << projections << "avgTrainImg" << pca.mean.reshape(1, side);
    for (int i = 0; i < eigens; ++i)
        knn << "eigenVect_" + std::to_string(i) << pca.eigenvectors.row(i).reshape(1, side);
    files.knn = knn.releaseAndGetString();
    std::snprintf(line, sizeof(line),
                  "  nearest neighbours: %d eigen-images from %d samples per class, %d cluster centres per class, "
                  "canvas %d x %d\n  templates: mean of %d samples per class\n",
                  eigens, poolPerClass, perClass, canvasWidth, canvasHeight, settings.templateSamples);
    files.report += line;
    return files;
}

void WriteEnciphered(ParamFileReader& cipher, const std::filesystem::path& path, const std::string& text) {
    std::vector<uint8_t> bytes;
    if (!cipher.writeEncryptedText(text, bytes)) throw std::runtime_error("cannot encipher " + path.string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [--seed N] [--tiny]\n", argv[0]);
        return 2;
    }
    TrainSettings settings;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            settings.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--tiny") == 0) {
            settings.networkSamples = 12;
            settings.epochs = 3;
            settings.templateSamples = 8;
            settings.pcaSamples = 0;
            settings.eigens = 12;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    cv::setNumThreads(1);
    try {
        const FontFiles e13b = TrainFont(codeline::Font::E13B, settings);
        const FontFiles cmc7 = TrainFont(codeline::Font::CMC7, settings);

        const std::filesystem::path out = std::filesystem::path(argv[1]);
        const std::filesystem::path data = out / CRecognize::kDataFolder;
        std::filesystem::create_directories(data);
        ParamFileReader cipher;
        WriteEnciphered(cipher, data / "data.a2", e13b.network);
        WriteEnciphered(cipher, data / "data.a1", cmc7.network);
        WriteEnciphered(cipher, data / "data.b2", e13b.templates);
        WriteEnciphered(cipher, data / "data.b1", cmc7.templates);
        WriteEnciphered(cipher, data / "data.c2", e13b.knn);
        WriteEnciphered(cipher, data / "data.c1", cmc7.knn);
        std::ofstream report(out / "TRAINING.txt", std::ios::trunc);
        report << "Made by glyptor_train from the code-line glyph model (sim/codeline).\n"
               << "seed " << settings.seed << (settings.networkSamples < 100 ? " (tiny set)" : "") << "\n"
               << "network 256-" << settings.hidden << "-classes, learning rate " << settings.rate << "\n"
               << "samples: " << settings.samples.Describe() << "\n"
               << "E-13B\n"
               << e13b.report << "CMC-7\n"
               << cmc7.report;
        std::printf("E-13B\n%sCMC-7\n%s", e13b.report.c_str(), cmc7.report.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glyptor_train: %s\n", e.what());
        return 1;
    }
    return 0;
}
