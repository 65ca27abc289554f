// OCR-B glyphs through FreeType.
#include "OcrBGlyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace varnek::tools {

struct OcrBGlyphs::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Library() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

OcrBGlyphs::OcrBGlyphs(const std::string& fontFile) : library_(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&library_->library) != 0 ||
        FT_New_Face(library_->library, fontFile.c_str(), 0, &library_->face) != 0)
        throw std::runtime_error("cannot load the OCR-B font " + fontFile);
}

OcrBGlyphs::~OcrBGlyphs() = default;

const OcrBGlyph& OcrBGlyphs::Glyph(char character, int dotsPerInch) {
    const auto key = std::make_pair(character, dotsPerInch);
    if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
    FT_Face face = library_->face;
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(character));
    if (index == 0) throw std::invalid_argument(std::string("OCR-B has no glyph for '") + character + "'");
    // Size the face so that its advance (the same for every glyph) is one pitch.
    const double pitchPixels = kOcrBPitchInches * dotsPerInch;
    FT_Set_Pixel_Sizes(face, 0, 100);
    FT_Load_Glyph(face, FT_Get_Char_Index(face, '0'), FT_LOAD_NO_HINTING);
    const double advanceAt100 = face->glyph->advance.x / 64.0;
    const auto pixels = static_cast<FT_UInt>(std::lround(100.0 * pitchPixels / advanceAt100));
    FT_Set_Pixel_Sizes(face, 0, pixels);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
        throw std::invalid_argument(std::string("OCR-B cannot render '") + character + "'");
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    OcrBGlyph glyph;
    glyph.coverage = cv::Mat(static_cast<int>(bitmap.rows), static_cast<int>(bitmap.width), CV_8UC1, cv::Scalar(0));
    for (unsigned row = 0; row < bitmap.rows; ++row)
        std::memcpy(glyph.coverage.ptr<uint8_t>(static_cast<int>(row)), bitmap.buffer + row * bitmap.pitch,
                    bitmap.width);
    glyph.left =
        face->glyph->bitmap_left + static_cast<int>(std::lround((pitchPixels - face->glyph->advance.x / 64.0) / 2));
    glyph.top = face->glyph->bitmap_top;
    return cache_.emplace(key, std::move(glyph)).first->second;
}

double OcrBGlyphs::CapHeightInches() {
    const int dpi = 1200;
    return Glyph('H', dpi).top / static_cast<double>(dpi);
}

}  // namespace varnek::tools
