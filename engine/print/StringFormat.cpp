// Endorsement text and bitmap to a head buffer.
#include "print/StringFormat.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/EventLogger.h"

namespace print {

namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

}  // namespace

std::optional<PrintBitmap> LoadPrintBitmap(const BitmapSource& source) {
    if (!source.Given()) return std::nullopt;
    if (source.inMemory) return PrintBitmap::FromDib(source.data, source.size);
    const std::vector<uint8_t> dib = ReadBmpFileDib(source.file);
    if (dib.empty()) return std::nullopt;
    return PrintBitmap::FromDib(dib.data(), dib.size());
}

CStringFormat::CStringFormat(uint32_t logTag, HeadType head, uint32_t lines, uint8_t dotPattern)
    : logTag_(logTag), geometry_(GeometryOf(head, lines)), lines_(lines), topRow_(0) {
    nozzles_.dotPattern = dotPattern;
    nozzles_.quality = 255;
}

CStringFormat::CStringFormat(uint32_t logTag, HeadType head, uint32_t lines, uint8_t quality, uint8_t rotation,
                             int topRow)
    : logTag_(logTag),
      geometry_(GeometryOf(head, lines)),
      lines_(lines),
      topRow_(std::clamp(topRow, 0, geometry_.rows - 1)) {
    nozzles_.dotPattern = 255;
    nozzles_.quality = quality;
    nozzles_.rotation = static_cast<uint8_t>(rotation % 3);
}

LOGFONTA HeadLogFont(const LOGFONTA* font, HeadType head) {
    if (font != nullptr && font->lfHeight != 0) return *font;
    LOGFONTA f{};
    f.lfHeight = head == HeadType::HP51645 ? -21 : -16;
    f.lfWeight = 400;
    f.lfOutPrecision = 3;
    f.lfClipPrecision = 2;
    f.lfQuality = 1;
    f.lfPitchAndFamily = 0x31;
    std::strcpy(f.lfFaceName, "Arial");
    return f;
}

bool CStringFormat::SetFont(const LOGFONTA& font) {
    std::unique_ptr<text::TextFont> made = text::TextFont::Create(font);
    if (made == nullptr) return false;
    font_ = std::move(made);
    return true;
}

void CStringFormat::RenderLines(RenderedText& out, int x) {
    const text::TextMetrics& m = font_->Metrics();
    if (!geometry_.multiRow) {
        out.width = font_->Extent(text_);
        font_->Draw(out.surface, x, std::min(m.ascent - m.internalLeading, geometry_.rows), text_);
        return;
    }
    const int lineHeight = m.height + m.externalLeading;
    if (lineHeight <= 0 || geometry_.rowsUsed < lineHeight) return;
    int baseline = topRow_ + m.ascent;
    int counted = 0;
    int rowsLeft = geometry_.rowsUsed;
    bool started = false;
    int inkTop = -1, inkHeight = 0;
    for (std::string_view line : SplitLines(text_)) {
        if (baseline >= geometry_.rows) break;
        if (lines_ != 0 && counted >= static_cast<int>(lines_)) break;
        if (rowsLeft < lineHeight) break;
        const int width = font_->Draw(out.surface, x, baseline, line);
        out.width = std::max(out.width, width);
        if (!line.empty()) {
            started = true;
            if (inkTop < 0) inkTop = baseline - m.ascent;
            inkHeight += m.externalLeading + m.height;
        }
        if (started) {
            ++counted;
            rowsLeft -= lineHeight;
        }
        baseline += lineHeight;
    }
    // The band of rows used that the text sits in, where the print uses fewer rows than the head has.
    const int used = geometry_.rowsUsed;
    if (used < geometry_.rows && inkTop >= 0) {
        const int centre = inkTop + inkHeight / 2;
        out.bandOffset = centre <= used / 2 ? 0 : centre < 3 * used / 2 ? centre - used / 2 : used;
    }
}

std::optional<RenderedText> CStringFormat::CreateBitmapFromString(const char* text, int xMm) {
    if (text != nullptr) text_ = text;
    if (font_ == nullptr) return std::nullopt;
    RenderedText out;
    out.surface = text::MonoSurface(geometry_.columns, geometry_.rows);
    RenderLines(out, geometry_.MillimetresToColumns(xMm));
    return out;
}

bool CStringFormat::Convert(std::span<uint8_t> buffer, const PrintBitmap& image, const HeadPlacement& at, bool reversed,
                            uint32_t& dots, int* lengthMm) const {
    switch (geometry_.type) {
        case HeadType::HP51645:
            if (reversed) return FormatHP51645BitmapStaggered(geometry_, nozzles_, buffer, image, at, dots);
            return FormatHP51645Bitmap(geometry_, nozzles_, buffer, image, at, dots, lengthMm);
        case HeadType::Olivetti: return CreateOlivettiBufferFromMem(geometry_, buffer, image, at, dots, lengthMm);
        case HeadType::HP96:
        default: return CreateHP96BufferFromMem(geometry_, buffer, image, at, dots, lengthMm);
    }
}

std::optional<HeadBuffer> CStringFormat::Build(bool endAlign, const LOGFONTA* font, const char* text, int textMm,
                                               const BitmapSource& bitmap, uint32_t bitmapPosition, bool reversed) {
    int bitmapMm = static_cast<int>(bitmapPosition & 0xFFFF);
    const int bitmapRow = static_cast<int>(bitmapPosition >> 16);
    if (!SetFont(PrepareLogFont(font))) {
        LOG_LINE(logTag_, LOG_ERROR, "--GetTextMetrics failed");
        return std::nullopt;
    }

    std::optional<RenderedText> rendered;
    int textLength = 0;
    if (text != nullptr && text[0] != '\0') {
        rendered = CreateBitmapFromString(text, 0);
        if (rendered) textLength = geometry_.PixelsToMillimetres(rendered->width);
    }
    const std::optional<PrintBitmap> image = LoadPrintBitmap(bitmap);
    if (bitmap.Given() && !image) {
        if (bitmap.inMemory) {
            LOG_LINE(logTag_, LOG_ERROR, "--Invalid bitmap in memory (%zu bytes)", bitmap.size);
        } else {
            LOG_LINE(logTag_, LOG_ERROR, "--CreateHP51645BufferFromFile(\"%s\")", bitmap.file.c_str());
            LOG_LINE(logTag_, LOG_ERROR, "--CreateHP51645BufferFromFile failed");
        }
    }
    const int bitmapLength = image ? geometry_.PixelsToMillimetres(image->Width()) : 0;
    if (!rendered || rendered->width == 0) textMm = bitmapMm;
    if (!image || image->Width() == 0) bitmapMm = textMm;

    HeadBuffer out;
    const int start = std::min(textMm, bitmapMm);
    out.startMm = start;
    int total = 0;
    if (endAlign) {
        const int textEnd = textMm + textLength, bitmapEnd = bitmapMm + bitmapLength;
        if (textEnd >= bitmapEnd) {
            textMm = 0;
            bitmapMm = textEnd - bitmapEnd;
        } else {
            bitmapMm = 0;
            textMm = bitmapEnd - textEnd;
        }
        total = std::max(textEnd, bitmapEnd) - start;
    } else {
        textMm -= start;
        bitmapMm -= start;
    }

    out.bytes.assign(geometry_.BufferBytes(), 0);
    int convertedText = 0, convertedBitmap = 0;
    if (rendered && rendered->width > 0) {
        const PrintBitmap surface = PrintBitmap::FromSurface(rendered->surface);
        HeadPlacement at{textMm, 0, false, true, textLength};
        Convert(out.bytes, surface, at, reversed, out.dots, &convertedText);
    }
    if (image) {
        int rowOffset = 0;
        if (rendered && rendered->width > 0) {
            rowOffset = rendered->bandOffset;
        } else if (geometry_.rowsUsed < geometry_.rows) {
            rowOffset = bitmapRow < geometry_.rows - geometry_.rowsUsed ? bitmapRow : geometry_.rowsUsed - 1;
        }
        HeadPlacement at{bitmapMm, rowOffset, true, false, bitmapLength};
        Convert(out.bytes, *image, at, reversed, out.dots, &convertedBitmap);
    }
    out.lengthMm = endAlign ? total : std::max(convertedText, convertedBitmap);
    return out;
}

std::optional<HeadBuffer> CStringFormat::BuildHeadBuffer(const LOGFONTA* font, const char* text, int textMm,
                                                         const BitmapSource& bitmap, uint32_t bitmapPosition,
                                                         bool relative) {
    return Build(relative, font, text, textMm, bitmap, bitmapPosition, relative && geometry_.type == HeadType::HP51645);
}

std::optional<HeadBuffer> CStringFormat::BuildHeadBufferTrailing(const LOGFONTA* font, const char* text, int textMm,
                                                                 const BitmapSource& bitmap, uint32_t bitmapPosition,
                                                                 bool relative) {
    return Build(!relative, font, text, textMm, bitmap, bitmapPosition,
                 relative && geometry_.type == HeadType::HP51645);
}

}  // namespace print
