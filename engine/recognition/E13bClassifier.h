// Classification of one normalised E-13B frame against a training set: nearest neighbours
// over the projected training samples, dynamic time warping against the class means, a
// Gaussian likelihood over the class statistics, and the cascade that combines them.
#pragma once

#include <cstdint>

#include "recognition/TrainingFile.h"

namespace trelvin {

// The four {character, score} pairs reported for a frame: nearest neighbours, warping,
// Gaussian, and one never filled. Unfilled pairs hold 'X' and 0.
struct CandidateReport {
    char character[4] = {'X', 'X', 'X', 'X'};
    int8_t score[4] = {0, 0, 0, 0};
};

struct FrameVerdict {
    char character = 0;  // a class symbol, or the reject symbol
    CandidateReport report;
    char gaussianCharacter = ' ';
    int32_t gaussianScore = -1;
    char nearestCharacter = ' ';
    int32_t nearestScore = -1;
};

// Ranked result of one classifier: the best and the runner-up class (−1 when none) and the
// score that compares them (100 × best / runner-up, in the classifier's own measure).
struct Ranking {
    int best = -1;
    int rival = -1;
    double score = 100;
};

class CE13bClassifier {
public:
    // `family` chooses the thresholds and the first classifier (five neighbours for Halvo).
    CE13bClassifier(const TrainingTables& tables, uint32_t family);

    // Classifies a frame of 100 normalised samples. With `recordDetails`, every classifier is
    // run and the Gaussian and nearest-neighbour results are filled in for the record.
    // `gaussianTerms`, when given, receives the 99 terms of the best Gaussian class.
    FrameVerdict Classify(const double* frame, char rejectSymbol, bool recordDetails,
                          double* gaussianTerms = nullptr) const;

    Ranking Nearest(const double* frame) const;
    Ranking Warp(const double* frame) const;
    Ranking Gaussian(const double* frame, double* bestLikelihood = nullptr, double* terms = nullptr) const;

private:
    struct Thresholds {
        int neighbours;
        double acceptFirst;
        double rejectFirst;
        double acceptWarp;
        double acceptGaussian;
        double rejectGaussian;
    };
    static const Thresholds& ThresholdsFor(uint32_t family);

    // Upper bounds, from a sample of the rows, on the distance of the second-nearest class
    // and of the fifth-nearest row: no row beyond them decides anything.
    struct Bounds {
        int64_t secondClass;
        int64_t fifthRow;
    };
    Bounds SampleBounds(const int64_t* projection) const;
    void Project(const double* frame, int64_t* projection) const;
    Ranking NearestOne(const int64_t* projection) const;
    Ranking NearestFive(const int64_t* projection) const;

    const TrainingTables& tables_;
    const Thresholds& thresholds_;
};

}  // namespace trelvin
