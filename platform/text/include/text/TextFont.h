// A font made from a logical-font record, with the metrics and the drawing that the printing and
// endorsement code needs: the height follows the record's sign convention (negative: the
// character height in pixels; positive: the cell height, ascent plus descent), the weight and the
// italic flag choose the face's style (made up by FreeType when the face has none), underline and
// strike-out are drawn as bars. Widths and escapement are not taken: text is turned by turning the
// surface. Text is UTF-8, or Latin-1 when it is not valid UTF-8. Lines are drawn glyph after glyph
// at their advances, without kerning.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/font.h"
#include "text/MonoSurface.h"

namespace text {

struct FontFile;

struct TextMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;  // height less the character height
    int externalLeading = 0;  // room the face asks for between lines
};

// One thread at a time: drawing and measuring load glyphs into the face.
class TextFont {
public:
    // Null when no font file could be loaded, neither the one found nor the bundled one.
    static std::unique_ptr<TextFont> Create(const LOGFONTA& font);
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    const TextMetrics& Metrics() const { return metrics_; }
    const std::string& FilePath() const { return path_; }
    // The width in pixels of `line` (a single line: line breaks are not looked at).
    int Extent(std::string_view line);
    // Draws `line` with its left end at `x` and its baseline on row `baseline`; ink outside the
    // surface is dropped. Returns the width drawn, as Extent gives it.
    int Draw(MonoSurface& surface, int x, int baseline, std::string_view line);

private:
    struct Face;
    explicit TextFont(std::unique_ptr<Face> face);
    static std::unique_ptr<Face> OpenFace(const FontFile& file);
    bool LoadGlyph(char32_t code, bool render);

    std::unique_ptr<Face> face_;
    std::string path_;
    TextMetrics metrics_;
    bool underline_ = false;
    bool strikeOut_ = false;
    bool emboldened_ = false;
    bool slanted_ = false;
    int barThickness_ = 1;
    int underlinePosition_ = 1;  // rows below the baseline
    int strikeOutPosition_ = 1;  // rows above the baseline
};

}  // namespace text
