#include "OcrForm.h"

#include <algorithm>
#include <cstdint>

namespace ocrkit {
namespace {

// The caller gives no sizes: the header and the largest palette, and rows as the header says.
constexpr uint64_t kInfoAndPalette = 40 + 256 * 4;
constexpr uint64_t kRowsAsTheHeaderSays = UINT64_MAX;

int HeaderDpi(const uint8_t* info) {
    const uint32_t perMetre =
        uint32_t(info[24]) | uint32_t(info[25]) << 8 | uint32_t(info[26]) << 16 | uint32_t(info[27]) << 24;
    return static_cast<int>(uint64_t(perMetre) * 100 / 3937);
}

}  // namespace

OcrField* OcrForm::AddField() {
    std::unique_ptr<OcrField> field = OcrField::Create(this);
    if (!field) return nullptr;
    fields_.push_back(std::move(field));
    return fields_.back().get();
}

bool OcrForm::RemoveField(OcrField* field) {
    const auto it = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f.get() == field; });
    if (it == fields_.end()) return false;
    fields_.erase(it);
    return true;
}

bool OcrForm::HasField(const OcrField* field) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return f.get() == field; });
}

bool OcrForm::SetResolution(int dpi) {
    if (dpi != 0 && (dpi < 50 || dpi > 1200)) return false;
    dpi_ = dpi;
    return true;
}

const char* const* OcrForm::Read(const uint8_t* info, const uint8_t* pixels) {
    dibgrey::GreyImage image;
    if (!dibgrey::DibToGrey(info, kInfoAndPalette, pixels, kRowsAsTheHeaderSays, &image)) return nullptr;
    int dpi = dpi_ ? dpi_ : HeaderDpi(info);
    if (dpi < 50 || dpi > 1200) dpi = 300;
    texts_.clear();
    for (const auto& field : fields_)
        if (field->Enabled()) texts_.push_back(field->Read(image, dpi));
    list_.clear();
    for (const std::string& text : texts_) list_.push_back(text.c_str());
    list_.push_back(nullptr);
    return list_.data();
}

}  // namespace ocrkit
