// Seeds of the code-line reader's parameter files: the shipped template files, deciphered by the
// file reader and as they are enciphered; small network weights files by the trainer's writer;
// and small nearest-neighbour and map documents in the loaders' layout.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <opencv2/core.hpp>

#include "glyptor/GlyptorTypes.h"
#include "glyptor/KnnClassifier.h"
#include "glyptor/ParamFileReader.h"
#include "seeds/Seeds.h"
#include "tools/NetworkTrainer.h"

namespace fuzz {

namespace {

// The byte that picks the reader (0 templates, 1 training data, 2 network, 3 map, 4 file) and font.
uint8_t Choice(int reader, int font) { return static_cast<uint8_t>(reader << 1 | (font == kFontCMC7 ? 1 : 0)); }

std::vector<uint8_t> Seed(std::initializer_list<uint8_t> head, const std::string& text) {
    std::vector<uint8_t> seed(head);
    seed.insert(seed.end(), text.begin(), text.end());
    return seed;
}

std::string Document(const std::function<void(cv::FileStorage&)>& write) {
    cv::FileStorage storage(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    write(storage);
    return storage.releaseAndGetString();
}

}  // namespace

void WriteGlyptorParamSeeds(const SeedFolder& folder) {
    ParamFileReader files({GLYPTOR_DATA_DIR});
    for (const auto& [file, font] : {std::pair{"data.b2", kFontE13B}, std::pair{"data.b1", kFontCMC7}}) {
        std::string plain;
        if (!files.readEncryptedFile((std::string("Data/") + file).c_str(), plain)) {
            std::fprintf(stderr, "%s/Data/%s does not decipher\n", GLYPTOR_DATA_DIR, file);
            std::exit(1);
        }
        folder.Add(std::string(file) + "-templates", Seed({Choice(0, font)}, plain));
        std::ifstream in(std::string(GLYPTOR_DATA_DIR) + "/Data/" + file, std::ios::binary);
        folder.Add(std::string(file) + "-file",
                   Seed({Choice(4, font), 0}, std::string(std::istreambuf_iterator<char>(in), {})));
    }
    folder.Add("network-e13b", Seed({Choice(2, kFontE13B)}, NetworkTrainer(256, 3, kE13BClasses, 3).WeightsText()));
    folder.Add("network-cmc7", Seed({Choice(2, kFontCMC7)}, NetworkTrainer(256, 2, kCMC7Classes, 4).WeightsText()));

    // Training data of E-13B with two eigen-images: one projection per sample of every class.
    const int faces = kE13BClasses * CKnnClassifier::SamplesPerClass(kFontE13B), side = CKnnClassifier::kSide;
    cv::Mat projections(faces, 2, CV_32F);
    cv::randu(projections, -1, 1);
    folder.Add("knn-e13b", Seed({Choice(1, kFontE13B)}, Document([&](cv::FileStorage& s) {
                                    s << "FixedCharSize_Width" << 22 << "FixedCharSize_Height" << 28 << "nEigens" << 2
                                      << "nTrainFaces" << faces << "eigenValMat" << cv::Mat(1, 2, CV_32F, cv::Scalar(1))
                                      << "projectedTrainFaceMat" << projections << "avgTrainImg"
                                      << cv::Mat(side, side, CV_32F, cv::Scalar(128));
                                    for (int i = 0; i < 2; ++i)
                                        s << "eigenVect_" + std::to_string(i)
                                          << cv::Mat(side, side, CV_32F, cv::Scalar(0.01 * (i + 1)));
                                })));
    // A map of one cell per CMC-7 class.
    cv::Mat weights(kCMC7Classes, 8, CV_32F), labels(kCMC7Classes, 1, CV_32S);
    cv::randu(weights, 0, 1);
    for (int i = 0; i < kCMC7Classes; ++i) labels.at<int>(i) = i;
    folder.Add("map-cmc7", Seed({Choice(3, kFontCMC7)}, Document([&](cv::FileStorage& s) {
                                    s << "offset" << cv::Mat(1, 8, CV_32F, cv::Scalar(0)) << "scale"
                                      << cv::Mat(1, 8, CV_32F, cv::Scalar(1)) << "weights" << weights << "labels"
                                      << labels << "normalisation" << 1 << "distance" << 0;
                                })));
}

}  // namespace fuzz
