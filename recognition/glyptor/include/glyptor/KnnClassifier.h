// Recognition method 1: a 40 x 40 character projected onto eigen-images learnt from training
// characters, and the six nearest training projections vote (OpenCV's k-nearest search).
//
// Training-data file (OpenCV file storage, after deciphering): FixedCharSize_Width and
// FixedCharSize_Height (the E-13B canvas), nEigens, nTrainFaces (classes x samples per class),
// trainPersonNumMat (the labels; not read), eigenValMat (1 x nEigens), projectedTrainFaceMat
// (nTrainFaces x nEigens, class after class), avgTrainImg and eigenVect_0 ... (40 x 40 floats).
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CKnnClassifier {
public:
    static constexpr int kSide = 40;  // the working image
    static constexpr int kNeighbours = 6;
    static int SamplesPerClass(int font) { return font == kFontE13B ? 35 : 50; }
    static int Classes(int font) { return font == kFontE13B ? kE13BClasses : kCMC7Classes; }

    // Reads the training data's text for the font and trains the search. Fails, with `error`,
    // for a document that does not parse, a missing node, and sizes that disagree with each
    // other or with the font (the projections must hold exactly classes x samples rows).
    Glyptor_Status Build(int font, const std::string& text, std::string& error);
    // The prepared 40 x 40 character's class and confidence: for E-13B 1 - (votes of the
    // runner-up) / (votes of the winner), the lower class winning ties; for CMC-7 the share of
    // the six neighbours that have the predicted class.
    Glyptor_Status Recognise(const cv::Mat& character, int* classIndex, double* confidence) const;
    // The character's coefficients on the eigen-images.
    Glyptor_Status Project(const cv::Mat& character, cv::Mat& coefficients) const;

    int CanvasWidth() const { return canvasWidth_; }
    int CanvasHeight() const { return canvasHeight_; }

private:
    int font_ = 0;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    cv::Mat average_;      // 1 x 1600
    cv::Mat eigenImages_;  // nEigens x 1600
    cv::Ptr<cv::ml::KNearest> model_;
};
