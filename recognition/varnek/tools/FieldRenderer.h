// Printed fields as a scanner sees them: E-13B and CMC-7 drawn from the code-line glyph
// model, OCR-B from its font, with what printing and scanning do to them (stroke width, ink
// gain heavier on horizontal strokes, light print down to outlines, ink voids and spread, pen
// strokes touching the band, tilt, scale, sub-pixel shifts, optical blur, paper, background
// lines, sensor noise, a scan at another resolution resampled, the scanner's own threshold,
// CMC-7 shapes that another drawing of the font would give). The training tool, the
// tests and the accuracy tool make their images here.
#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace varnek::tools {

class OcrBGlyphs;

enum class FieldFont { E13B, CMC7, OcrB };

// What the printing and the scan did to one field.
struct Degradation {
    double blur = 0.5;   // optical blur, Gaussian sigma in pixels
    double noise = 2;    // sensor noise, sigma in grey levels
    double paper = 225;  // grey of the paper
    double ink = 40;     // grey of solid ink
    double stroke = 0;   // strokes wider (+) or thinner (-), pixels
    double degrees = 0;  // tilt, counter-clockwise
    double scale = 1;    // size of the print
    double shiftX = 0;   // sub-pixel placement, pixels
    double shiftY = 0;
    double inkGain = 0;        // horizontal strokes heavier by this (vertical ones by up to half), pixels
    double light = 0;          // share of the strokes' insides lost to light print (outlines kept)
    bool penStroke = false;    // a pen stroke or printed text touching the band
    double resampleDpi = 0;    // scanned at this resolution and resampled (0: scanned as asked)
    bool bitonal = false;      // thresholded by the scanner
    double voids = 0;          // share of the ink area lost to small white specks
    double spread = 0;         // share of the outline grown by small ink specks
    double pattern = 0;        // darkening of the background lines, grey levels
    double patternPeriod = 8;  // pixels
    double patternDegrees = 30;
    // CMC-7 drawn otherwise (codeline::GlyphVariation): round strokes of this exponent (0 the
    // model's), the shape bent by up to `warp`, its bars' pieces ending up to `shapeShift` of the
    // height away.
    double roundness = 0;
    double warp = 0;
    double shapeShift = 0;
};

// The range each degradation is drawn from, uniformly. Ink and paper follow what the scanners
// see of magnetic ink and cheque paper in white light (reflectances of about 0.07 to 0.2 and
// 0.75 to 1 over a sensor span of 8 to 248).
struct DegradationRanges {
    double blur[2] = {0.0, 0.9};
    double noise[2] = {0, 8};
    double paper[2] = {175, 245};
    double ink[2] = {8, 60};
    double stroke[2] = {-0.6, 0.8};
    double inkGain[2] = {0, 0};
    double lightChance = 0;
    double strokeChance = 0;
    double resampleChance = 0;  // from 0.7 to 1.5 times the resolution asked
    double bitonalChance = 0;
    double degrees[2] = {-1.5, 1.5};
    double scale[2] = {0.96, 1.04};
    double voids[2] = {0, 0.04};
    double spread[2] = {0, 0.04};
    double pattern[2] = {0, 30};
    double roundness[2] = {0, 0};
    double warp[2] = {0, 0};
    double shapeShift[2] = {0, 0};
};

Degradation DrawDegradation(std::mt19937& random, const DegradationRanges& ranges);

struct RenderedField {
    cv::Mat grey;               // 8-bit, 255 white
    std::vector<cv::Rect> ink;  // each position's ink bounds after the transform; empty for a space
};

// The symbols of a font that a field may hold (E-13B "0123456789:;<=", CMC-7 with ">", OCR-B
// the printable characters of its readers).
std::string_view FontSymbols(FieldFont font);
// Distance between neighbouring characters, inches.
double FontPitch(FieldFont font);

// Renders `text` (a space is an empty position) at `dotsPerInch` with `margin` inches of paper
// around it. OCR-B needs `glyphs`.
RenderedField RenderField(FieldFont font, std::string_view text, int dotsPerInch, const Degradation& degradation,
                          uint32_t seed, double margin = 0.15, OcrBGlyphs* glyphs = nullptr);

}  // namespace varnek::tools
