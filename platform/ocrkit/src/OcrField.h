// One field of the OCR kit: its font, threshold and rectangle, and its reading of a grey image
// by tesseract as a single line in the font's characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dibgrey/DibGrey.h"

namespace tesseract {
class TessBaseAPI;
}

namespace ocrkit {

class OcrForm;

class OcrField {
public:
    // Null when tesseract or its English data cannot be loaded.
    static std::unique_ptr<OcrField> Create(OcrForm* form);
    ~OcrField();

    OcrForm* Form() const { return form_; }
    // False for a font the kit does not read.
    bool SetFont(uint32_t font);
    bool SetThreshold(int threshold);
    bool SetStyle(int style);
    bool SetFlags(int flags);
    bool SetGeometry(int left, int top, int width, int height);
    void Enable(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    // Reads the field's rectangle of `image` at `dpi`: the text, a '?' for each character below
    // the threshold, a space between words. Empty without a font.
    const std::string& Read(const dibgrey::GreyImage& image, int dpi);
    int Characters() const { return characters_; }
    int Rejects() const { return rejects_; }
    int MeanConfidence() const { return meanConfidence_; }

private:
    explicit OcrField(OcrForm* form);

    OcrForm* form_;
    std::unique_ptr<tesseract::TessBaseAPI> tesseract_;
    uint32_t font_ = 0;
    int threshold_ = 0;
    int style_ = 0;
    int flags_ = 0;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;  // 0 wide: the whole image
    bool enabled_ = true;
    std::string text_;
    int characters_ = 0, rejects_ = 0, meanConfidence_ = 0;
};

// The folder of tesseract's English data: "tessdata" beside the kit when it holds it, else
// Debian's folder.
std::string TessdataFolder();

}  // namespace ocrkit
