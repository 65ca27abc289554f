// Fonts over FreeType, with metrics in the manner of the Windows font mapper: the ascent and
// descent from the face's OS/2 table (usWinAscent, usWinDescent), the external leading from what
// the horizontal header's line gap leaves over them.
#include "text/TextFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "text/FontLocator.h"

namespace text {

struct TextFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

namespace {

constexpr int kDefaultCharacterHeight = 16;  // a record with height 0

// Valid UTF-8 is decoded as such; anything else is taken byte by byte as Latin-1.
std::vector<char32_t> DecodeText(std::string_view text) {
    std::vector<char32_t> codes;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) break;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) ok = false;
            code = code << 6 | (next & 0x3F);
        }
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) break;
        codes.push_back(code);
        i += static_cast<size_t>(extra) + 1;
    }
    if (i == text.size()) return codes;
    codes.clear();
    for (char c : text) codes.push_back(static_cast<unsigned char>(c));
    return codes;
}

}  // namespace

std::unique_ptr<TextFont> TextFont::Create(const LOGFONTA& font) {
    const size_t faceLength = strnlen(font.lfFaceName, LF_FACESIZE);
    const std::string faceName(font.lfFaceName, faceLength);
    const bool italic = font.lfItalic != 0;
    const int weight = std::clamp<int>(font.lfWeight == 0 ? 400 : font.lfWeight, 1, 1000);
    FontFile file = LocateFontFile(faceName, weight, italic);
    std::unique_ptr<Face> face = OpenFace(file);
    if (face == nullptr) {
        file = BundledFontFile(weight, italic);
        face = OpenFace(file);
    }
    if (face == nullptr) return nullptr;
    std::unique_ptr<TextFont> out(new TextFont(std::move(face)));
    out->path_ = file.path;
    FT_Face f = out->face_->face;

    const double unitsPerEm = f->units_per_EM > 0 ? f->units_per_EM : 2048.0;
    double ascentUnits = f->ascender, descentUnits = -static_cast<double>(f->descender);
    double lineGapUnits = std::max(0.0, static_cast<double>(f->height) - ascentUnits - descentUnits);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
        if (hhea != nullptr) {
            const double hheaSpan = hhea->Ascender - hhea->Descender;
            lineGapUnits = std::max(0.0, hhea->Line_Gap - ((ascentUnits + descentUnits) - hheaSpan));
        }
    }
    // Negative: the character height; positive: the cell height; zero: the default size.
    double em = kDefaultCharacterHeight;
    if (font.lfHeight < 0) em = -static_cast<double>(font.lfHeight);
    if (font.lfHeight > 0) em = font.lfHeight * unitsPerEm / (ascentUnits + descentUnits);
    em = std::clamp(em, 1.0, 4096.0);
    if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) return nullptr;

    TextMetrics& m = out->metrics_;
    m.ascent = static_cast<int>(std::lround(ascentUnits * em / unitsPerEm));
    m.descent = static_cast<int>(std::lround(descentUnits * em / unitsPerEm));
    m.height = m.ascent + m.descent;
    if (font.lfHeight > 0) {
        // The cell height asked for is the height given, whatever the rounding did to its parts.
        m.descent += font.lfHeight - m.height;
        m.height = font.lfHeight;
    }
    m.internalLeading = std::max(0, m.height - static_cast<int>(std::lround(em)));
    m.externalLeading = static_cast<int>(std::lround(lineGapUnits * em / unitsPerEm));

    out->underline_ = font.lfUnderline != 0;
    out->strikeOut_ = font.lfStrikeOut != 0;
    out->emboldened_ = weight >= 600 && (f->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    out->slanted_ = italic && (f->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
    out->barThickness_ = std::max(1, static_cast<int>(std::lround(em / 14.0)));
    out->underlinePosition_ = std::max(1, m.descent / 2);
    out->strikeOutPosition_ = std::max(1, static_cast<int>(std::lround((m.ascent - m.internalLeading) / 3.0)));
    return out;
}

std::unique_ptr<TextFont::Face> TextFont::OpenFace(const FontFile& file) {
    auto face = std::make_unique<TextFont::Face>();
    if (FT_Init_FreeType(&face->library) != 0) return nullptr;
    if (FT_New_Face(face->library, file.path.c_str(), file.index, &face->face) != 0) return nullptr;
    if ((face->face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) return nullptr;
    return face;
}

TextFont::TextFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}

TextFont::~TextFont() = default;

bool TextFont::LoadGlyph(char32_t code, bool render) {
    FT_Face f = face_->face;
    if (FT_Load_Char(f, code, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
    if (emboldened_) FT_GlyphSlot_Embolden(f->glyph);
    if (slanted_) FT_GlyphSlot_Oblique(f->glyph);
    if (render && f->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_MONO) != 0) return false;
    }
    return true;
}

int TextFont::Extent(std::string_view line) {
    int width = 0;
    for (char32_t code : DecodeText(line)) {
        if (LoadGlyph(code, false)) width += static_cast<int>((face_->face->glyph->advance.x + 32) >> 6);
    }
    return width;
}

int TextFont::Draw(MonoSurface& surface, int x, int baseline, std::string_view line) {
    int pen = x;
    for (char32_t code : DecodeText(line)) {
        if (!LoadGlyph(code, true)) continue;
        const FT_GlyphSlot slot = face_->face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int left = pen + slot->bitmap_left;
        const int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char* bits = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (bits[col / 8] & (0x80u >> (col % 8))) != 0
                                                                         : bits[col] >= 128;
                if (ink) surface.SetInk(left + static_cast<int>(col), top + static_cast<int>(row));
            }
        }
        pen += static_cast<int>((slot->advance.x + 32) >> 6);
    }
    const int width = pen - x;
    auto bar = [&](int firstRow) {
        for (int r = firstRow; r < firstRow + barThickness_; ++r)
            for (int c = x; c < pen; ++c) surface.SetInk(c, r);
    };
    if (underline_) bar(baseline + underlinePosition_);
    if (strikeOut_) bar(baseline - strikeOutPosition_);
    return width;
}

}  // namespace text
