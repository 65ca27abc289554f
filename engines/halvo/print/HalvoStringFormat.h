// The Halvo print-data builder: an endorsement's text (drawn in a font, in several lines on the
// multi-row heads) and its one-bit bitmap (a BMP file or a DIB in memory), each at a position in
// millimetres, composed into one block of head data for the head the scanner carries, with the
// ink drops it fires and where the print starts and ends. One per print job.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "halvo/print/HalvoHeadFormats.h"
#include "platform/font.h"
#include "print/HeadGeometry.h"
#include "print/StringFormat.h"
#include "text/MonoSurface.h"
#include "text/TextFont.h"

namespace halvo {

// The head type as the device gives it: 1 the HP 51645 head, 2 the Olivetti head, any other
// value the HP96 head.
print::HeadType HeadTypeOf(uint8_t type);

class CHalvoStringFormat {
public:
    // `lines`: the text lines asked for (0 no limit), which on the HP 51645 head also sets the
    // rows in use (25 a line).
    CHalvoStringFormat(uint32_t logTag, uint8_t headType, uint32_t lines, uint8_t nozzleMode, uint8_t selectedNozzle);
    // The same over a head of `geometry`.
    CHalvoStringFormat(uint32_t logTag, const print::HeadGeometry& geometry, uint32_t lines, uint8_t nozzleMode,
                       uint8_t selectedNozzle);

    const print::HeadGeometry& Geometry() const { return geometry_; }

    // Text (or null) at `textMm`, the bitmap at the low 16 bits of `bitmapWord` (millimetres),
    // its requested head row in the high 16 bits. The start is the earlier of the two positions,
    // which both are drawn from; the end the later of the two ends. `dots` starts from
    // `dotsBefore`; the length is the end's distance from the start.
    print::HeadBuffer FormatPrintData(const LOGFONTA* font, const char* text, int textMm,
                                      const print::BitmapSource& bitmap, uint32_t bitmapWord, uint32_t dotsBefore = 0);
    // The two laid out from their ends: the element that ends last is drawn from the start, the
    // other so that both end together.
    print::HeadBuffer FormatPrintDataEndAligned(const LOGFONTA* font, const char* text, int textMm,
                                                const print::BitmapSource& bitmap, uint32_t bitmapWord);

    // Draws `text` (the stored text when null) from `positionMm` onto a surface as large as the
    // head: its widest line and, on a head that prints fewer rows than it has, the row of the band
    // the text sits in (-1 when no line holds a character), else 0. Null without a font.
    std::optional<print::RenderedText> CreateBitmapFromString(const char* text, int positionMm);

private:
    struct Measured;
    Measured Measure(const LOGFONTA* font, const char* text, int textMm, const print::BitmapSource& bitmap,
                     uint32_t bitmapWord);
    void DrawLines(print::RenderedText& out, int x);
    // Formats the text surface and the bitmap into `out.block` at their positions; the ends
    // each conversion reports go to `textEnd` and `bitmapEnd`.
    void Compose(const Measured& m, int textMm, int bitmapMm, print::HeadBuffer& out, int& textEnd, int& bitmapEnd);
    bool Convert(std::span<uint8_t> block, const print::PrintBitmap& image, const HP51645Placement& at, uint32_t& dots,
                 int* endMm) const;

    uint32_t logTag_;
    print::HeadGeometry geometry_;
    uint32_t lines_;
    NozzleSelection nozzles_;
    std::unique_ptr<text::TextFont> font_;
    std::string text_;
};

}  // namespace halvo
