// Degraded code-line characters for training and measuring the recogniser: each glyph of the
// code-line model drawn as a scanner would see it at 200 dpi (directly, or at 300 dpi and
// scaled down as the reader normalises its input), with the scanner's degradations, and the
// character's box as the segmenter would find it.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include <opencv2/core.hpp>

#include "codeline/CodelineGlyphs.h"
#include "glyptor/GlyptorTypes.h"

struct SampleSettings {
    double maxTiltDegrees = 1.5;
    double maxScale = 0.10;         // size varies by up to this share (what the line's scale leaves)
    double maxStrokeChange = 0.35;  // ink spread (+) or thinning (-), in 200-dpi pixels
    double maxInkGain = 1.5;        // horizontal strokes heavier by up to this, 200-dpi pixels (vertical
                                    // strokes by up to half of it): magnetic ink spreads as printed
    double maxBlur = 0.6;           // Gaussian sigma, pixels
    double minPaper = 180, maxPaper = 245;
    double minInk = 8, maxInk = 70;
    double maxNoise = 4;          // grey levels, standard deviation
    double voidChance = 0.3;      // share of characters with small voids in their ink
    double lightChance = 0.08;    // share printed so lightly that mostly the outline is left
    double specChance = 0.2;      // share with a speck of ink beside them
    double strokeChance = 0.05;   // share touched by a pen stroke or printed text above or below
    double resampleChance = 0.5;  // share scanned at 140 to 300 dpi and resampled to 200
    double bitonalChance = 0.25;  // share the scanner thresholded itself (hard edges)
    int maxBoxJitter = 1;         // pixels each edge of the box may move
    // Share of E-13B characters with a wide inner gap (the on-us symbol) boxed as the segmenter
    // boxes them: the piece before the gap alone.
    double segmenterCutChance = 0.8;
    // CMC-7 drawn otherwise (codeline::GlyphVariation), so that the recogniser learns the font
    // rather than one drawing of it: round strokes of another exponent, the shape bent, each
    // piece of a bar ending up to a share of the height away.
    double roundness[2] = {3, 5};
    double maxWarp = 0.04;
    double maxShapeShift = 0.03;

    std::string Describe() const;
};

struct GlyphSample {
    cv::Mat grey;      // 8-bit, the character with a margin of paper around it
    SGlyptorRect box;  // the character's box in `grey`
};

class GlyphSampler {
public:
    GlyphSampler(const SampleSettings& settings, uint32_t seed) : settings_(settings), random_(seed) {}

    GlyphSample Sample(codeline::Font font, char symbol);

private:
    double Uniform(double low, double high);
    // The box the segmenter's one-character rule gives a character whose ink (a mask within
    // `bounds`) has a white gap of more than 3 columns after its first 8.
    static cv::Rect SegmenterCut(const cv::Mat& ink, cv::Rect bounds);

    SampleSettings settings_;
    std::mt19937 random_;
};
