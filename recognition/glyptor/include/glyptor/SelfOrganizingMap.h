// Recognition method 3: the best-matching neuron of a self-organising map over eight contour
// features of the prepared 16 x 16 character. No map ships with the reader: without one the
// method answers nothing, so its characters stay rejects. A map file (OpenCV file storage,
// after deciphering) holds: normalisation (int), distance (int), offset and scale (1 x 8),
// weights (neurons x 8) and labels (neurons x 1, class indexes).
#pragma once

#include <array>
#include <string>

#include <opencv2/core.hpp>

#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CSelfOrganizingMap {
public:
    static constexpr int kFeatures = 8;
    static constexpr double kConfidence = 990;
    using Features = std::array<int, kFeatures>;

    // Per quadrant (top left, top right, bottom right, bottom left) of the character's outer
    // contours drawn one pixel wide: the rows, then the columns, holding more than half the
    // quadrant's side of contour pixels.
    static Glyptor_Status ComputeFeatures(const cv::Mat& character, Features& features);

    // Reads a map; fails with `error` for a document that does not parse or sizes that
    // disagree (every neuron 8 weights and one label of the font's classes).
    Glyptor_Status Load(int font, const std::string& text, std::string& error);
    bool HasMap() const { return !weights_.empty(); }
    // The winner's class (confidence 990); 1 without a map.
    Glyptor_Status Recognise(const cv::Mat& character, int* classIndex, double* confidence) const;

private:
    int normalisation_ = 0;   // 1 (x + o) s 0.8 + 0.1, 2 (x + o) s, 3 logistic, 4 unit length, else none
    int distance_ = 0;        // 1 squares, 2 absolute values, 3 angle, else Euclidean
    cv::Mat offset_, scale_;  // 1 x 8
    cv::Mat weights_;         // neurons x 8
    cv::Mat labels_;          // neurons x 1
};
