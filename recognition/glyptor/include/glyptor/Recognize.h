// The character recogniser: one character of a code-line image, given its box, read by one of
// four methods (0 neural network, 1 nearest neighbours over eigen-projections, 2 template
// matching, 3 self-organising map), each for E-13B (font 1) and CMC-7 (font 2). All its
// trained data is read from the enciphered parameter files when it is constructed:
//
//   CorvanOCRParms/Data/data.a2, data.a1   network weights, E-13B and CMC-7
//   CorvanOCRParms/Data/data.c2, data.c1   eigen-projection training data
//   CorvanOCRParms/Data/data.b2, data.b1   templates
//   CorvanOCRParms/Data/data.d2, data.d1   self-organising maps (optional: none ship)
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "glyptor/GlyptorLogger.h"
#include "glyptor/GlyptorTypes.h"
#include "glyptor/KnnClassifier.h"
#include "glyptor/NeuralNetwork.h"
#include "glyptor/SelfOrganizingMap.h"
#include "glyptor/TemplateStore.h"

class ParamFileReader;

class SORVEL_EXPORT CRecognize {
public:
    static constexpr const char* kDataFolder = "CorvanOCRParms/Data";

    // Reads the data files from the parameter files' folders (beside the library, then the
    // common data folder), or from `folders`. Throws std::runtime_error, naming the file, when
    // a file is missing, does not decipher or does not load.
    CRecognize();
    explicit CRecognize(const std::vector<std::string>& folders);
    ~CRecognize();

    // Recognises the character in `box` of the grey image with `method` for `font`. Always
    // answers success; the character and confidence are written only when the method
    // succeeded (an unknown method, and method 3 without a map, write nothing).
    Glyptor_Status RecognizeCharacter(int method, int font, const Glyptor_SImageData* image, SGlyptorRect box,
                                      char* character, double* confidence, CGlyptorLogger& log) const;

    // The box cut from the image (clipped to it) and prepared as `method` reads it: binarised
    // between its darkest and lightest value, gaps filled for CMC-7, scaled to the method's
    // size with nearest-neighbour interpolation; nearest neighbours for E-13B place the grey
    // character at the bottom right of a white canvas of at least canvasWidth x canvasHeight.
    static Glyptor_Status PrepareCharacter(int method, int font, const Glyptor_SImageData* image, SGlyptorRect box,
                                           int canvasWidth, int canvasHeight, cv::Mat& prepared);

private:
    void Load(ParamFileReader& reader);
    const CKnnClassifier& Knn(int font) const { return font == kFontE13B ? knn_[0] : knn_[1]; }
    Glyptor_Status RecognizeCharacter_NN(int font, const Glyptor_SImageData* image, SGlyptorRect box, char* character,
                                         double* confidence) const;
    Glyptor_Status RecognizeCharacter_KNN(int font, const Glyptor_SImageData* image, SGlyptorRect box, char* character,
                                          double* confidence) const;
    Glyptor_Status RecognizeCharacter_TM(int font, const Glyptor_SImageData* image, SGlyptorRect box, char* character,
                                         double* confidence) const;
    Glyptor_Status RecognizeCharacter_SOM(int font, const Glyptor_SImageData* image, SGlyptorRect box, char* character,
                                          double* confidence) const;

    CSelfOrganizingMap maps_[2];  // E-13B, CMC-7
    CNeuralNetwork networks_[2];
    CKnnClassifier knn_[2];
    CTemplateStore templates_;
};
