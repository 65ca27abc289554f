// Contour features and the self-organising map of recognition method 3.
#include "glyptor/SelfOrganizingMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "glyptor/ParamDocument.h"

// Classifies a character by eight counts taken from its outline and the nearest node of a trained
// map. ComputeFeatures counts well-filled rows and columns in each quarter of the drawn outline;
// Recognise normalises these counts, measures their distance to each row of weights_ and returns
// the winning row's label. Load must have succeeded first, since it supplies the weights, labels,
// offsets and scales and selects the normalisation and distance formulas. The confidence is the
// constant kConfidence, so it says nothing about how close the match was.
Glyptor_Status CSelfOrganizingMap::ComputeFeatures(const cv::Mat& character, Features& features) {
    if (character.empty() || character.type() != CV_8UC1 || character.rows < 2 || character.cols < 2)
        return Glyptor_FAILURE;
    // findContours takes non-zero pixels as the object, so dark ink has to become bright; only
    // pure white (255) turns into background.
    cv::Mat inverted = 255 - character;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(inverted, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    cv::Mat drawn(character.size(), CV_8UC1, cv::Scalar(255));
    // With RETR_CCOMP a contour that has a parent is a hole, so just the outer outlines are drawn.
    for (size_t i = 0; i < contours.size(); ++i)
        if (hierarchy[i][3] < 0) cv::drawContours(drawn, contours, static_cast<int>(i), cv::Scalar(0), 1, cv::LINE_8);
    // Integer halves leave out the last column or row of an odd size: 17 columns give two halves
    // of 8. The size check above keeps each half at least 1.
    const int halfWidth = character.cols / 2, halfHeight = character.rows / 2;
    const cv::Point corners[4] = {{0, 0}, {halfWidth, 0}, {halfWidth, halfHeight}, {0, halfHeight}};
    for (int q = 0; q < 4; ++q) {
        const cv::Mat quadrant = drawn(cv::Rect(corners[q].x, corners[q].y, halfWidth, halfHeight));
        int rows = 0, columns = 0;
        // A row counts when more than half of the quarter's width is black. For a 16 x 16
        // character that means at least 5 of 8 pixels.
        for (int y = 0; y < quadrant.rows; ++y)
            if (cv::countNonZero(quadrant.row(y) == 0) > halfWidth / 2) ++rows;
        for (int x = 0; x < quadrant.cols; ++x)
            if (cv::countNonZero(quadrant.col(x) == 0) > halfHeight / 2) ++columns;
        features[static_cast<size_t>(2 * q)] = rows;
        features[static_cast<size_t>(2 * q + 1)] = columns;
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CSelfOrganizingMap::Load(int font, const std::string& text, std::string& error) {
    const int classes = font == kFontE13B ? kE13BClasses : kCMC7Classes;
    try {
        CParamDocument document;
        if (!document.Parse(text, error)) {
            error = "map does not parse: " + error;
            return Glyptor_FAILURE;
        }
        const cv::Mat offset = document.Matrix("offset"), scale = document.Matrix("scale"),
                      weights = document.Matrix("weights"), labels = document.Matrix("labels");
        int normalisation = 0, distance = 0;
        // weights holds one node per row and labels one entry per node. Failing here leaves the
        // members untouched, so a map loaded earlier stays in place.
        if (!document.Int("normalisation", normalisation) || !document.Int("distance", distance) ||
            offset.total() != kFeatures || scale.total() != kFeatures || weights.empty() || weights.cols != kFeatures ||
            labels.total() != static_cast<size_t>(weights.rows)) {
            error = "map sizes disagree";
            return Glyptor_FAILURE;
        }
        // Flattened to a single row, so that at<float>(i) works whether the document stored a row
        // or a column.
        offset.reshape(1, 1).convertTo(offset_, CV_32F);
        scale.reshape(1, 1).convertTo(scale_, CV_32F);
        weights.convertTo(weights_, CV_32F);
        labels.reshape(1, weights.rows).convertTo(labels_, CV_32S);
        normalisation_ = normalisation;
        distance_ = distance;
        for (int i = 0; i < labels_.rows; ++i)
            if (labels_.at<int>(i) < 0 || labels_.at<int>(i) >= classes) {
                // Labels are handed out directly as class indices, so one outside the font's
                // classes rejects the map. The members are already overwritten by now, hence the
                // release.
                weights_.release();
                error = "map label out of range";
                return Glyptor_FAILURE;
            }
        // A NaN weight would make the node's distance NaN, which never compares as smaller, so the
        // node could never win.
        if (!cv::checkRange(weights_) || !cv::checkRange(offset_) || !cv::checkRange(scale_)) {
            weights_.release();
            error = "map weights not finite";
            return Glyptor_FAILURE;
        }
    } catch (const std::exception& e) {
        error = std::string("map cannot be kept: ") + e.what();
        return Glyptor_FAILURE;
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CSelfOrganizingMap::Recognise(const cv::Mat& character, int* classIndex, double* confidence) const {
    Features features{};
    if (!HasMap() || !classIndex || !confidence || ComputeFeatures(character, features) != Glyptor_SUCCESS)
        return Glyptor_FAILURE;
    std::array<double, kFeatures> x{};
    double length = 0;
    for (int i = 0; i < kFeatures; ++i)
        length += static_cast<double>(features[static_cast<size_t>(i)]) * features[static_cast<size_t>(i)];
    length = std::sqrt(length);
    for (int i = 0; i < kFeatures; ++i) {
        const double value = features[static_cast<size_t>(i)], o = offset_.at<float>(i), s = scale_.at<float>(i);
        switch (normalisation_) {
            // Maps a scaled range of 0..1 onto 0.1..0.9: value 4 with offset -2 and scale 0.25
            // gives 0.5 * 0.8 + 0.1 = 0.5.
            case 1: x[static_cast<size_t>(i)] = (value + o) * s * 0.8 + 0.1; break;
            case 2: x[static_cast<size_t>(i)] = (value + o) * s; break;
            case 3: x[static_cast<size_t>(i)] = 1 / (1 + std::exp(-(value + o) * s)); break;
            // Uses only the vector's direction, ignoring offset and scale; a character with all
            // counts zero stays zero instead of dividing by zero.
            case 4: x[static_cast<size_t>(i)] = length > 0 ? value / length : 0; break;
            default: x[static_cast<size_t>(i)] = value; break;
        }
    }
    double best = std::numeric_limits<double>::max();
    int winner = 0;
    for (int n = 0; n < weights_.rows; ++n) {
        const float* w = weights_.ptr<float>(n);
        double squares = 0, absolute = 0, dot = 0, xx = 0, ww = 0;
        for (int i = 0; i < kFeatures; ++i) {
            const double d = x[static_cast<size_t>(i)] - w[i];
            squares += d * d;
            absolute += std::fabs(d);
            dot += x[static_cast<size_t>(i)] * w[i];
            xx += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
            ww += static_cast<double>(w[i]) * w[i];
        }
        double distance = 0;
        switch (distance_) {
            // Picks the same winner as the default Euclidean distance, without the square root.
            case 1: distance = squares; break;
            case 2: distance = absolute; break;
            case 3:
                // The angle between the vectors. Rounding can push the cosine just past 1, where
                // acos gives NaN, hence the clamp; a zero vector has no angle and gets the largest
                // one, pi.
                distance =
                    xx > 0 && ww > 0 ? std::acos(std::clamp(dot / std::sqrt(xx * ww), -1.0, 1.0)) : std::numbers::pi;
                break;
            default: distance = std::sqrt(squares); break;
        }
        // Strictly smaller, so the earlier node wins a tie.
        if (distance < best) {
            best = distance;
            winner = n;
        }
    }
    *classIndex = labels_.at<int>(winner);
    *confidence = kConfidence;
    return Glyptor_SUCCESS;
}
