// Turns an endorsement (a text in a font and a one-bit bitmap, each at a position in millimetres
// along the document) into the byte image one ink-jet head takes, with the drops it fires and the
// printed length. The text is drawn onto a one-bit surface as high as the head, then text and
// bitmap are converted column by column (print/HeadFormats.h). Every buffer is sized from the head
// geometry; what passes the head is cut off.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/font.h"
#include "print/HeadFormats.h"
#include "print/HeadGeometry.h"
#include "text/MonoSurface.h"
#include "text/TextFont.h"

namespace print {

// The bitmap of an endorsement: a BMP file by name, or a packed DIB in memory of `size` bytes.
struct BitmapSource {
    bool inMemory = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::string file;
    bool Given() const { return inMemory ? data != nullptr && size != 0 : !file.empty(); }
};

// The bitmap read and checked against its bytes (a file's against the file's length); null when
// none is given or it can't be read.
std::optional<PrintBitmap> LoadPrintBitmap(const BitmapSource& source);

struct HeadBuffer {
    std::vector<uint8_t> bytes;  // the head's buffer bytes
    uint32_t dots = 0;
    int lengthMm = 0;
    int startMm = 0;
};

// The text as drawn: the surface (columns x rows of the head), the widest line in pixels and, on a
// head whose print uses fewer rows than it has, the first row of the band the text occupies.
struct RenderedText {
    text::MonoSurface surface;
    int width = 0;
    int bandOffset = 0;
};

// The caller's font when its height is non-zero, else the head's default: Arial, weight 400,
// height -21 on the HP 51645 head and -16 on the others.
LOGFONTA HeadLogFont(const LOGFONTA* font, HeadType head);

class CStringFormat {
public:
    // Quality code 255, dot pattern `dotPattern`.
    CStringFormat(uint32_t logTag, HeadType head, uint32_t lines, uint8_t dotPattern);
    // Dot pattern 255; `topRow` is the surface row the text starts at.
    CStringFormat(uint32_t logTag, HeadType head, uint32_t lines, uint8_t quality, uint8_t rotation, int topRow);

    LOGFONTA PrepareLogFont(const LOGFONTA* font) const { return HeadLogFont(font, geometry_.type); }
    // False when no font could be made; the previous font is kept then.
    bool SetFont(const LOGFONTA& font);

    // Draws the stored text (replaced first by `text` when given) from `xMm`; lines break at "\n".
    // Null without a font.
    std::optional<RenderedText> CreateBitmapFromString(const char* text, int xMm);

    // The leading-edge and trailing-edge builders. `bitmapPosition`: bits 0..15 millimetres, bits
    // 16..31 the bitmap's row on the head. `relative`: the leading builder lines up the ends of
    // text and bitmap, the trailing one does so without it; on the HP 51645 head it also selects
    // the reversed conversion. Null when no font could be made.
    std::optional<HeadBuffer> BuildHeadBuffer(const LOGFONTA* font, const char* text, int textMm,
                                              const BitmapSource& bitmap, uint32_t bitmapPosition, bool relative);
    std::optional<HeadBuffer> BuildHeadBufferTrailing(const LOGFONTA* font, const char* text, int textMm,
                                                      const BitmapSource& bitmap, uint32_t bitmapPosition,
                                                      bool relative);

private:
    std::optional<HeadBuffer> Build(bool endAlign, const LOGFONTA* font, const char* text, int textMm,
                                    const BitmapSource& bitmap, uint32_t bitmapPosition, bool reversed);
    void RenderLines(RenderedText& out, int x);
    // Converts `image` into `buffer` for this head; false when it was refused.
    bool Convert(std::span<uint8_t> buffer, const PrintBitmap& image, const HeadPlacement& at, bool reversed,
                 uint32_t& dots, int* lengthMm) const;

    uint32_t logTag_;
    HeadGeometry geometry_;
    uint32_t lines_;
    int topRow_;
    NozzleControl nozzles_;
    std::unique_ptr<text::TextFont> font_;
    std::string text_;
};

}  // namespace print
