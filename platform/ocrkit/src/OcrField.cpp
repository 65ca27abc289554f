#include "OcrField.h"

#include <dlfcn.h>
#include <omp.h>
#include <sys/stat.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>

namespace ocrkit {
namespace {

constexpr char kDebianTessdata[] = "/usr/share/tesseract-ocr/5/tessdata";
constexpr char kDigitsAndSigns[] = "0123456789<>+-/.,:;*#";
constexpr char kLettersDigitsAndSigns[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>+-/.,:;*#";

// The characters of each font the kit reads.
const char* FontCharacters(uint32_t font) {
    switch (font) {
        case 2:
        case 4:
        case 6:
        case 16:
        case 4096: return kDigitsAndSigns;
        case 512:
        case 1024:
        case 2048: return kLettersDigitsAndSigns;
        default: return nullptr;
    }
}

bool HasEnglishData(const std::string& folder) {
    struct stat info {};
    return stat((folder + "/eng.traineddata").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string TessdataFolder() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<const void*>(&TessdataFolder), &self) && self.dli_fname) {
        std::string folder = self.dli_fname;
        const size_t slash = folder.rfind('/');
        folder = (slash == std::string::npos ? std::string(".") : folder.substr(0, slash)) + "/tessdata";
        if (HasEnglishData(folder)) return folder;
    }
    return kDebianTessdata;
}

OcrField::OcrField(OcrForm* form) : form_(form), tesseract_(std::make_unique<tesseract::TessBaseAPI>()) {}
OcrField::~OcrField() = default;

std::unique_ptr<OcrField> OcrField::Create(OcrForm* form) {
    std::unique_ptr<OcrField> field(new OcrField(form));
    const std::string folder = TessdataFolder();
    if (!HasEnglishData(folder) || field->tesseract_->Init(folder.c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return nullptr;
    field->tesseract_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    // Tesseract's own messages stay out of the host's output.
    field->tesseract_->SetVariable("debug_file", "/dev/null");
    return field;
}

bool OcrField::SetFont(uint32_t font) {
    const char* characters = FontCharacters(font);
    if (!characters) return false;
    tesseract_->SetVariable("tessedit_char_whitelist", characters);
    font_ = font;
    return true;
}

bool OcrField::SetThreshold(int threshold) {
    if (threshold < 0 || threshold > 100) return false;
    threshold_ = threshold;
    return true;
}

bool OcrField::SetStyle(int style) {
    if (style < 0 || style > 15) return false;
    style_ = style;
    return true;
}

bool OcrField::SetFlags(int flags) {
    if (flags < 0) return false;
    flags_ = flags;
    return true;
}

bool OcrField::SetGeometry(int left, int top, int width, int height) {
    if (left < 0 || top < 0 || width < 0 || height < 0) return false;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    return true;
}

const std::string& OcrField::Read(const dibgrey::GreyImage& image, int dpi) {
    text_.clear();
    characters_ = rejects_ = meanConfidence_ = 0;
    if (!font_) return text_;
    const int left = std::min(left_, image.width), top = std::min(top_, image.height);
    const int width = width_ ? std::min(width_, image.width - left) : image.width - left;
    const int height = height_ ? std::min(height_, image.height - top) : image.height - top;
    if (width <= 0 || height <= 0) return text_;
    tesseract_->SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    tesseract_->SetSourceResolution(dpi);
    tesseract_->SetRectangle(left, top, width, height);
    // Tesseract's networks ask for ten threads each; on a busy machine those spin against the
    // host's own. The runtime may give fewer, by the machine's load.
    omp_set_dynamic(1);
    if (tesseract_->Recognize(nullptr) != 0) return text_;
    std::unique_ptr<tesseract::ResultIterator> it(tesseract_->GetIterator());
    double confidences = 0;
    if (it) {
        do {
            std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            if (!symbol || !symbol[0]) continue;
            if (!text_.empty() && it->IsAtBeginningOf(tesseract::RIL_WORD)) text_ += ' ';
            const float confidence = it->Confidence(tesseract::RIL_SYMBOL);
            ++characters_;
            confidences += confidence;
            if (confidence < threshold_) {
                ++rejects_;
                text_ += '?';
            } else {
                text_ += symbol.get();
            }
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    meanConfidence_ = characters_ ? static_cast<int>(confidences / characters_) : 0;
    tesseract_->Clear();
    return text_;
}

}  // namespace ocrkit
