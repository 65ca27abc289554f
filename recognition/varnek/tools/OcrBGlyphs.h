// OCR-B glyphs from Debian's fonts-ocr-b through FreeType, at the 10-per-inch pitch of the
// font's size I: the font is scaled so that its advance is 0.1 in.
#pragma once

#include <map>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>
#include <utility>

namespace varnek::tools {

inline constexpr const char* kOcrBFontFile = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";
inline constexpr double kOcrBPitchInches = 0.1;

// A rendered glyph: ink coverage 0..255, placed by its left edge from the pitch cell's left
// and its top from the baseline (positive upwards), in pixels.
struct OcrBGlyph {
    cv::Mat coverage;
    int left = 0;
    int top = 0;
};

class OcrBGlyphs {
public:
    // Throws std::runtime_error when the font cannot be loaded.
    explicit OcrBGlyphs(const std::string& fontFile = kOcrBFontFile);
    ~OcrBGlyphs();
    OcrBGlyphs(const OcrBGlyphs&) = delete;
    OcrBGlyphs& operator=(const OcrBGlyphs&) = delete;

    // The glyph at `dotsPerInch`; throws std::invalid_argument for a character the font lacks.
    const OcrBGlyph& Glyph(char character, int dotsPerInch);
    // Height of the capitals above the baseline, in inches.
    double CapHeightInches();

private:
    struct Library;
    std::unique_ptr<Library> library_;
    std::map<std::pair<char, int>, OcrBGlyph> cache_;
};

}  // namespace varnek::tools
