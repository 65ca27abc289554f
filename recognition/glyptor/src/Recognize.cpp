// The character recogniser: data loading, character preparation and the four methods.
#include "glyptor/Recognize.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/EventLogger.h"
#include "glyptor/GlyptorUtilities.h"
#include "glyptor/ParamFileReader.h"

namespace {

struct MethodShape {
    double factor;  // binarisation: pixels above largest - (largest - smallest) x factor are white
    int side;       // working size
};
constexpr MethodShape kShapes[] = {{0.35, 16}, {0.7, CKnnClassifier::kSide}, {0.3, 16}, {0.3, 16}};

int FontIndex(int font) { return font == kFontE13B ? 0 : 1; }

std::string DataFile(const char* name) { return std::string(CRecognize::kDataFolder) + "/" + name; }

std::string Decipher(ParamFileReader& reader, const char* name) {
    std::string text;
    const std::string path = DataFile(name);
    if (!reader.readEncryptedFile(path.c_str(), text))
        throw std::runtime_error(path + ": cannot be read or deciphered");
    return text;
}

void Check(Glyptor_Status status, const char* name, const std::string& error) {
    if (status != Glyptor_SUCCESS) throw std::runtime_error(DataFile(name) + ": " + error);
}

}  // namespace

CRecognize::CRecognize() {
    ParamFileReader reader;
    Load(reader);
}

CRecognize::CRecognize(const std::vector<std::string>& folders) {
    ParamFileReader reader(folders);
    Load(reader);
}

CRecognize::~CRecognize() = default;

void CRecognize::Load(ParamFileReader& reader) {
    std::string error;
    Check(templates_.Load(kFontE13B, Decipher(reader, "data.b2"), error), "data.b2", error);
    Check(templates_.Load(kFontCMC7, Decipher(reader, "data.b1"), error), "data.b1", error);
    Check(knn_[1].Build(kFontCMC7, Decipher(reader, "data.c1"), error), "data.c1", error);
    Check(knn_[0].Build(kFontE13B, Decipher(reader, "data.c2"), error), "data.c2", error);
    Check(networks_[0].Load(kFontE13B, Decipher(reader, "data.a2"), error), "data.a2", error);
    Check(networks_[1].Load(kFontCMC7, Decipher(reader, "data.a1"), error), "data.a1", error);
    // The networks read the 16 x 16 character and answer one of the font's classes.
    for (int f = 0; f < 2; ++f)
        if (networks_[f].Inputs() != CNeuralNetwork::kInputs ||
            networks_[f].Outputs() != (f == 0 ? kE13BClasses : kCMC7Classes))
            throw std::runtime_error(DataFile(f == 0 ? "data.a2" : "data.a1") + ": network sizes do not fit the font");
    const char* maps[2] = {"data.d2", "data.d1"};
    for (int f = 0; f < 2; ++f) {
        if (!reader.hasFile(DataFile(maps[f]).c_str())) continue;
        Check(maps_[f].Load(f == 0 ? kFontE13B : kFontCMC7, Decipher(reader, maps[f]), error), maps[f], error);
    }
}

Glyptor_Status CRecognize::PrepareCharacter(int method, int font, const Glyptor_SImageData* image, SGlyptorRect box,
                                            int canvasWidth, int canvasHeight, cv::Mat& prepared) {
    if (method < 0 || method > 3 || !image || !image->puchImageData || image->stride < image->width)
        return Glyptor_FAILURE;
    const int x0 = std::max(box.nXpos, 0), y0 = std::max(box.nYpos, 0);
    const int x1 = static_cast<int>(std::min<int64_t>(int64_t{box.nXpos} + box.nWidth, image->width));
    const int y1 = static_cast<int>(std::min<int64_t>(int64_t{box.nYpos} + box.nHeight, image->height));
    if (x1 <= x0 || y1 <= y0) return Glyptor_FAILURE;
    cv::Mat character(y1 - y0, x1 - x0, CV_8UC1);
    for (int y = y0; y < y1; ++y)
        std::memcpy(character.ptr(y - y0), image->puchImageData + static_cast<size_t>(y) * image->stride + x0,
                    static_cast<size_t>(x1 - x0));
    const MethodShape shape = kShapes[method];
    if (method == 1 && font == kFontE13B) {
        // The grey character against the bottom right corner of a white canvas.
        cv::Mat canvas(std::max(canvasHeight, character.rows), std::max(canvasWidth, character.cols), CV_8UC1,
                       cv::Scalar(255));
        character.copyTo(canvas(
            cv::Rect(canvas.cols - character.cols, canvas.rows - character.rows, character.cols, character.rows)));
        character = canvas;
    } else {
        double smallest = 0, largest = 0;
        cv::minMaxLoc(character, &smallest, &largest);
        const double threshold = largest - (largest - smallest) * shape.factor;
        cv::threshold(character, character, threshold, 255, cv::THRESH_BINARY);
        if (font != kFontE13B) CGlyptorUtilities::FillRegion(character);
    }
    cv::resize(character, prepared, cv::Size(shape.side, shape.side), 0, 0, cv::INTER_NEAREST);
    return Glyptor_SUCCESS;
}

Glyptor_Status CRecognize::RecognizeCharacter(int method, int font, const Glyptor_SImageData* image, SGlyptorRect box,
                                              char* character, double* confidence, CGlyptorLogger&) const {
    if (!character || !confidence) return Glyptor_SUCCESS;
    switch (method) {
        case 0: RecognizeCharacter_NN(font, image, box, character, confidence); break;
        case 1: RecognizeCharacter_KNN(font, image, box, character, confidence); break;
        case 2: RecognizeCharacter_TM(font, image, box, character, confidence); break;
        case 3: RecognizeCharacter_SOM(font, image, box, character, confidence); break;
        default: break;
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CRecognize::RecognizeCharacter_NN(int font, const Glyptor_SImageData* image, SGlyptorRect box,
                                                 char* character, double* confidence) const {
    cv::Mat prepared;
    if (PrepareCharacter(0, font, image, box, 0, 0, prepared) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    float inputs[CNeuralNetwork::kInputs];
    for (int i = 0; i < CNeuralNetwork::kInputs; ++i) inputs[i] = prepared.data[i];
    int classIndex = 0;
    float value = 0;
    if (networks_[FontIndex(font)].Recognise(inputs, CNeuralNetwork::kInputs, &classIndex, &value) != Glyptor_SUCCESS)
        return Glyptor_FAILURE;
    *character = kSymbolClasses[classIndex];
    *confidence = value;
    return Glyptor_SUCCESS;
}

Glyptor_Status CRecognize::RecognizeCharacter_KNN(int font, const Glyptor_SImageData* image, SGlyptorRect box,
                                                  char* character, double* confidence) const {
    const CKnnClassifier& knn = Knn(font);
    cv::Mat prepared;
    if (PrepareCharacter(1, font, image, box, knn.CanvasWidth(), knn.CanvasHeight(), prepared) != Glyptor_SUCCESS)
        return Glyptor_FAILURE;
    int classIndex = 0;
    double value = 0;
    if (knn.Recognise(prepared, &classIndex, &value) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    *character = kSymbolClasses[classIndex];
    *confidence = value;
    return Glyptor_SUCCESS;
}

Glyptor_Status CRecognize::RecognizeCharacter_TM(int font, const Glyptor_SImageData* image, SGlyptorRect box,
                                                 char* character, double* confidence) const {
    cv::Mat prepared;
    if (PrepareCharacter(2, font, image, box, 0, 0, prepared) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    int classIndex = 0;
    double value = 0;
    if (templates_.Recognise(font, prepared, &classIndex, &value) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    *character = kSymbolClasses[classIndex];
    *confidence = value;
    return Glyptor_SUCCESS;
}

Glyptor_Status CRecognize::RecognizeCharacter_SOM(int font, const Glyptor_SImageData* image, SGlyptorRect box,
                                                  char* character, double* confidence) const {
    const CSelfOrganizingMap& map = maps_[FontIndex(font)];
    if (!map.HasMap()) return Glyptor_FAILURE;
    cv::Mat prepared;
    if (PrepareCharacter(3, font, image, box, 0, 0, prepared) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    int classIndex = 0;
    double value = 0;
    if (map.Recognise(prepared, &classIndex, &value) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    *character = kSymbolClasses[classIndex];
    *confidence = value;
    return Glyptor_SUCCESS;
}
