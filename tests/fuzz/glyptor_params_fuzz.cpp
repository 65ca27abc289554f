// The code-line reader's parameter files on any bytes. The first byte picks what reads them: the
// file reader (records of enciphered text; what it deciphers goes on to the loader the second
// byte picks) or one loader of deciphered text (templates, nearest-neighbour training data,
// network weights, self-organising map), and the font. A loader either refuses or gives data
// that a character can be read with, answering one of its classes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ScratchFolder.h"
#include "glyptor/KnnClassifier.h"
#include "glyptor/NeuralNetwork.h"
#include "glyptor/ParamFileReader.h"
#include "glyptor/SelfOrganizingMap.h"
#include "glyptor/TemplateStore.h"

namespace {

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

int Classes(int font) { return font == kFontE13B ? kE13BClasses : kCMC7Classes; }

void ExpectClass(Glyptor_Status status, int classIndex, int classes) {
    if (status != Glyptor_SUCCESS) return;
    Expect(classIndex >= 0 && classIndex < classes, "a class outside the loaded data");
}

// A character of paper with a bar of ink, `side` pixels square.
cv::Mat Character(int side) {
    cv::Mat character(side, side, CV_8UC1, cv::Scalar(255));
    character(cv::Rect(side / 3, 1, side / 3, side - 2)).setTo(0);
    return character;
}

void Load(int loader, int font, const std::string& text) {
    std::string error;
    int classIndex = -1;
    double confidence = 0;
    switch (loader % 4) {
        case 0: {
            CTemplateStore store;
            if (store.Load(font, text, error) == Glyptor_SUCCESS)
                ExpectClass(store.Recognise(font, Character(CTemplateStore::kSide), &classIndex, &confidence),
                            classIndex, Classes(font));
            break;
        }
        case 1: {
            CKnnClassifier knn;
            if (knn.Build(font, text, error) == Glyptor_SUCCESS)
                ExpectClass(knn.Recognise(Character(CKnnClassifier::kSide), &classIndex, &confidence), classIndex,
                            Classes(font));
            break;
        }
        case 2: {
            CNeuralNetwork network;
            if (network.Load(font, text, error) == Glyptor_SUCCESS && network.Inputs() == CNeuralNetwork::kInputs) {
                float inputs[CNeuralNetwork::kInputs] = {};
                float value = 0;
                ExpectClass(network.Recognise(inputs, CNeuralNetwork::kInputs, &classIndex, &value), classIndex,
                            network.Outputs());
            }
            break;
        }
        default: {
            CSelfOrganizingMap map;
            if (map.Load(font, text, error) == Glyptor_SUCCESS)
                ExpectClass(map.Recognise(Character(16), &classIndex, &confidence), classIndex, Classes(font));
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return -1;
    const int font = data[0] & 1 ? kFontCMC7 : kFontE13B;
    const int reader = (data[0] >> 1) % 5;
    if (reader == 4) {
        static ParamFileReader files({fuzz::ScratchFolder::Path()});
        fuzz::ScratchFolder::Write("data.x", data + 2, size - 2);
        std::string plain;
        if (files.readEncryptedFile("data.x", plain)) Load(data[1], font, plain);
        return 0;
    }
    Load(reader, font, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
