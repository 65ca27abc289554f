// Nearest neighbours over eigen-projections, recognition method 1.
#include "glyptor/KnnClassifier.h"

#include <algorithm>
#include <array>

#include "glyptor/ParamDocument.h"

namespace {

// Converts to CV_32F because the projection product and the KNN training both work on floats.
// checkRange turns away NaN and infinity, which would otherwise spread through every distance
// computed from the matrix.
bool ReadMat(const CParamDocument& document, const std::string& name, cv::Mat& value) {
    value = document.Matrix(name);
    if (value.empty() || value.channels() != 1) return false;
    value.convertTo(value, CV_32F);
    return cv::checkRange(value);
}

}  // namespace

// Checks the sizes first, then each matrix against those sizes, and only then trains. font_ is
// stored last, once training has succeeded, and decides how Recognise reads the votes.
Glyptor_Status CKnnClassifier::Build(int font, const std::string& text, std::string& error) {
    const int classes = Classes(font), samples = SamplesPerClass(font);
    // Exceptions from parsing, allocation or OpenCV (cv::Exception derives from std::exception)
    // end as a failure status with their text in error.
    try {
        CParamDocument document;
        if (!document.Parse(text, error)) {
            error = "LoadTrainingData Failed: " + error;
            return Glyptor_FAILURE;
        }
        int eigens = 0, faces = 0;
        if (!document.Int("FixedCharSize_Width", canvasWidth_) ||
            !document.Int("FixedCharSize_Height", canvasHeight_) || !document.Int("nEigens", eigens) ||
            !document.Int("nTrainFaces", faces)) {
            error = "Get_TrainingImageData Failed: a size is missing";
            return Glyptor_FAILURE;
        }
        // A flattened image has kSide * kSide pixels, so no more independent eigen-images than
        // that can exist. The face count must be exact because the labels below are worked out
        // from row numbers alone.
        if (canvasWidth_ < 1 || canvasWidth_ > 400 || canvasHeight_ < 1 || canvasHeight_ > 400 || eigens < 1 ||
            eigens > kSide * kSide || faces != classes * samples) {
            error = "Get_TrainingImageData Failed: sizes out of range";
            return Glyptor_FAILURE;
        }
        cv::Mat values, projections, average;
        if (!ReadMat(document, "eigenValMat", values) || values.rows != 1 || values.cols != eigens ||
            !ReadMat(document, "projectedTrainFaceMat", projections) || projections.rows != faces ||
            projections.cols != eigens || !ReadMat(document, "avgTrainImg", average) || average.rows != kSide ||
            average.cols != kSide) {
            error = "Get_TrainingImageData Failed: matrices disagree with the sizes";
            return Glyptor_FAILURE;
        }
        eigenImages_.create(eigens, kSide * kSide, CV_32F);
        for (int i = 0; i < eigens; ++i) {
            cv::Mat eigenImage;
            if (!ReadMat(document, "eigenVect_" + std::to_string(i), eigenImage) || eigenImage.rows != kSide ||
                eigenImage.cols != kSide) {
                error = "Get_TrainingImageData Failed: eigen-image " + std::to_string(i);
                return Glyptor_FAILURE;
            }
            // The row header shares storage with eigenImages_ and matches in size and type, so
            // copyTo writes in place. With one flattened eigen-image per row, Project needs a
            // single matrix product.
            eigenImage.reshape(1, 1).copyTo(eigenImages_.row(i));
        }
        average_ = average.reshape(1, 1).clone();
        cv::Mat labels(faces, 1, CV_32F);
        // Training rows must be grouped by class, in class order. With 20 samples per class, rows
        // 0 to 19 get label 0 and rows 20 to 39 label 1; the integer division happens before the
        // cast.
        for (int r = 0; r < faces; ++r) labels.at<float>(r) = static_cast<float>(r / samples);
        model_ = cv::ml::KNearest::create();
        model_->setDefaultK(kNeighbours);
        // As a classifier, findNearest returns the label with most votes; in regression mode it
        // would return the mean of the labels.
        model_->setIsClassifier(true);
        if (!model_->train(projections, cv::ml::ROW_SAMPLE, labels)) {
            error = "Train_KNNSystem Failed";
            return Glyptor_FAILURE;
        }
    } catch (const std::exception& e) {
        error = std::string("LoadTrainingData Failed: ") + e.what();
        return Glyptor_FAILURE;
    }
    font_ = font;
    return Glyptor_SUCCESS;
}

Glyptor_Status CKnnClassifier::Project(const cv::Mat& character, cv::Mat& coefficients) const {
    if (!model_ || character.rows != kSide || character.cols != kSide || character.type() != CV_8UC1)
        return Glyptor_FAILURE;
    cv::Mat pixels;
    // Reshaping to one row needs continuous pixel storage; OpenCV throws for a view cut from a
    // wider image.
    character.reshape(1, 1).convertTo(pixels, CV_32F);
    // Eigens x pixels times pixels x 1 gives a column; the last transpose makes it a row, laid out
    // like the training projections.
    coefficients = (eigenImages_ * (pixels - average_).t()).t();
    return Glyptor_SUCCESS;
}

Glyptor_Status CKnnClassifier::Recognise(const cv::Mat& character, int* classIndex, double* confidence) const {
    if (!classIndex || !confidence) return Glyptor_FAILURE;
    cv::Mat coefficients;
    if (Project(character, coefficients) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    cv::Mat results, neighbours;
    const float predicted = model_->findNearest(coefficients, kNeighbours, results, neighbours);
    std::array<int, kCMC7Classes + 1> votes{};
    for (int i = 0; i < neighbours.cols; ++i) {
        const int label = static_cast<int>(neighbours.at<float>(0, i));
        // The bound check keeps a label from indexing outside the array.
        if (label >= 0 && label <= kCMC7Classes) ++votes[static_cast<size_t>(label)];
    }
    if (font_ == kFontE13B) {
        int best = 0;
        // The strict comparison gives a tie to the lower class index.
        for (int c = 1; c < kE13BClasses; ++c)
            if (votes[static_cast<size_t>(c)] > votes[static_cast<size_t>(best)]) best = c;
        // Confidence measures the lead over the second class: 4 votes against 1 give 1 - 1/4 =
        // 0.75, and a tie gives 0.
        int runnerUp = 0;
        for (int c = 0; c < kE13BClasses; ++c)
            if (c != best) runnerUp = std::max(runnerUp, votes[static_cast<size_t>(c)]);
        *classIndex = best;
        *confidence = votes[static_cast<size_t>(best)] > 0
                          ? 1.0 - static_cast<double>(runnerUp) / votes[static_cast<size_t>(best)]
                          : 0;
    } else {
        // Here confidence is the label's share of kNeighbours, whatever the other classes
        // received. The clamp keeps the label a valid index into votes.
        const int label = std::clamp(static_cast<int>(predicted), 0, kCMC7Classes - 1);
        *classIndex = label;
        *confidence = static_cast<double>(votes[static_cast<size_t>(label)]) / kNeighbours;
    }
    return Glyptor_SUCCESS;
}
