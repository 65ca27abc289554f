// The Halvo composition of an endorsement's text and bitmap into head data.
#include "halvo/print/HalvoStringFormat.h"

#include <algorithm>
#include <string_view>

#include "common/EventLogger.h"
#include "halvo/print/HalvoHeadGeometry.h"

namespace halvo {

namespace {

constexpr int kDisplayDpi = 96;

}  // namespace

print::HeadType HeadTypeOf(uint8_t type) {
    switch (type) {
        case 1: return print::HeadType::HP51645;
        case 2: return print::HeadType::Olivetti;
        default: return print::HeadType::HP96;
    }
}

// The text and the bitmap measured, with the positions they are drawn from.
struct CHalvoStringFormat::Measured {
    bool textGiven = false;
    int textWidth = 0;  // pixels
    int textLength = 0;
    int textMm = 0;
    std::optional<print::PrintBitmap> image;
    int bitmapLength = 0;
    int bitmapMm = 0;
    int requestedRow = 0;
    bool HasText() const { return textWidth > 0; }
    bool HasBitmap() const { return image && image->Width() > 0; }
};

CHalvoStringFormat::CHalvoStringFormat(uint32_t logTag, uint8_t headType, uint32_t lines, uint8_t nozzleMode,
                                       uint8_t selectedNozzle)
    : CHalvoStringFormat(logTag, HalvoGeometryOf(HeadTypeOf(headType), lines), lines, nozzleMode, selectedNozzle) {}

CHalvoStringFormat::CHalvoStringFormat(uint32_t logTag, const print::HeadGeometry& geometry, uint32_t lines,
                                       uint8_t nozzleMode, uint8_t selectedNozzle)
    : logTag_(logTag), geometry_(geometry), lines_(lines) {
    nozzles_.mode = nozzleMode;
    nozzles_.selected = static_cast<uint8_t>(selectedNozzle % 3);
}

void CHalvoStringFormat::DrawLines(print::RenderedText& out, int x) {
    const text::TextMetrics& m = font_->Metrics();
    if (!geometry_.multiRow) {
        out.width = font_->Extent(text_);
        font_->Draw(out.surface, x, std::min(m.ascent - m.internalLeading, geometry_.rows), text_);
        return;
    }
    const int pitch = m.height + m.externalLeading;
    if (pitch <= 0) return;
    int baseline = m.ascent;
    int freeRows = geometry_.rowsUsed;
    uint32_t counted = 0;
    int firstInk = -1;  // the first line with characters, counted from the first base line
    int blockHeight = 0;
    std::string_view rest = text_;
    for (int index = 0; pitch <= freeRows && baseline < geometry_.rows && (lines_ == 0 || counted < lines_); ++index) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        font_->Draw(out.surface, x, baseline, line);
        if (!line.empty()) {
            out.width = std::max(out.width, font_->Extent(line));
            if (firstInk < 0) firstInk = index * pitch;
            blockHeight += m.height + m.externalLeading;
        }
        // With a line limit each line with characters is counted and takes its rows, an empty
        // line after the first one only its rows.
        if (lines_ != 0 && (!line.empty() || firstInk >= 0)) {
            freeRows -= pitch;
            if (!line.empty()) ++counted;
        }
        baseline += pitch;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    const int used = geometry_.rowsUsed;
    if (used >= geometry_.rows) return;
    if (firstInk < 0) {
        out.bandOffset = -1;
        return;
    }
    const int v = firstInk + blockHeight / 2, h = used / 2;
    out.bandOffset = v <= h ? 0 : v < 3 * used / 2 ? v - h : used;
}

std::optional<print::RenderedText> CHalvoStringFormat::CreateBitmapFromString(const char* text, int positionMm) {
    const int x = geometry_.MillimetresToColumns(positionMm);
    LOG_LINE(logTag_, LOG_CALL, "--CreateBitmapFromString(%u)", static_cast<unsigned>(positionMm));
    if (text != nullptr) text_ = text;
    if (font_ == nullptr) return std::nullopt;
    print::RenderedText out;
    out.surface = text::MonoSurface(geometry_.columns, geometry_.rows);
    DrawLines(out, x);
    return out;
}

CHalvoStringFormat::Measured CHalvoStringFormat::Measure(const LOGFONTA* font, const char* text, int textMm,
                                                         const print::BitmapSource& bitmap, uint32_t bitmapWord) {
    Measured m;
    m.textMm = textMm;
    m.bitmapMm = static_cast<int>(bitmapWord & 0xFFFF);
    m.requestedRow = static_cast<int>(bitmapWord >> 16);
    const LOGFONTA f = print::HeadLogFont(font, geometry_.type);
    // A host's face name need not end within its field.
    LOG_LINE(logTag_, LOG_TRACE, "Font %.*s size %d, DPI Settings: H %d, Y %d", static_cast<int>(LF_FACESIZE),
             f.lfFaceName, static_cast<int>(f.lfHeight), kDisplayDpi, kDisplayDpi);
    font_ = text::TextFont::Create(f);
    if (font_ == nullptr) LOG_LINE(logTag_, LOG_ERROR, "--GetTextMetrics failed");
    if (text != nullptr) {
        m.textGiven = true;
        if (std::optional<print::RenderedText> drawn = CreateBitmapFromString(text, 0)) m.textWidth = drawn->width;
        m.textLength = LengthInMillimetres(geometry_, m.textWidth);
    }
    if (!m.HasText()) m.textMm = m.bitmapMm;
    m.image = print::LoadPrintBitmap(bitmap);
    if (bitmap.Given() && !m.image) {
        if (bitmap.inMemory) LOG_LINE(logTag_, LOG_ERROR, "--Invalid bitmap in memory (%zu bytes)", bitmap.size);
        else LOG_LINE(logTag_, LOG_ERROR, "--CreateHP51645BufferFromFile failed");
    }
    if (m.image) m.bitmapLength = LengthInMillimetres(geometry_, m.image->Width());
    if (!m.HasBitmap()) m.bitmapMm = m.textMm;
    return m;
}

bool CHalvoStringFormat::Convert(std::span<uint8_t> block, const print::PrintBitmap& image, const HP51645Placement& at,
                                 uint32_t& dots, int* endMm) const {
    const print::HeadPlacement placement{at.positionMm, 0, at.overwrite, false, 0};
    switch (geometry_.type) {
        case print::HeadType::HP51645: return FormatHP51645Bitmap(geometry_, nozzles_, block, image, at, &dots, endMm);
        case print::HeadType::Olivetti:
            return print::CreateOlivettiBufferFromMem(geometry_, block, image, placement, dots, endMm);
        case print::HeadType::HP96: break;
    }
    return print::CreateHP96BufferFromMem(geometry_, block, image, placement, dots, endMm);
}

void CHalvoStringFormat::Compose(const Measured& m, int textMm, int bitmapMm, print::HeadBuffer& out, int& textEnd,
                                 int& bitmapEnd) {
    out.bytes.assign(geometry_.BufferBytes(), 0);
    int textRow = -1;
    if (m.textGiven) {
        if (std::optional<print::RenderedText> drawn = CreateBitmapFromString(nullptr, textMm)) {
            textRow = drawn->bandOffset;
            // The position is in the surface already.
            Convert(out.bytes, print::PrintBitmap::FromSurface(drawn->surface), {0, false, false, 0}, out.dots,
                    &textEnd);
        }
    }
    if (!m.image) return;
    int row = 0;
    if (textRow >= 0) {
        row = textRow;
    } else if (geometry_.rowsUsed < geometry_.rows) {
        // A requested row that would put the bitmap past the head's last row is taken as the first band.
        row = m.requestedRow < geometry_.rows - geometry_.rowsUsed ? m.requestedRow : 0;
    }
    if (!Convert(out.bytes, *m.image, {bitmapMm, true, true, row}, out.dots, &bitmapEnd))
        LOG_LINE(logTag_, LOG_ERROR, "--Bitmap %dx%d does not fit the head", m.image->Width(), m.image->Height());
}

print::HeadBuffer CHalvoStringFormat::FormatPrintData(const LOGFONTA* font, const char* text, int textMm,
                                                      const print::BitmapSource& bitmap, uint32_t bitmapWord,
                                                      uint32_t dotsBefore) {
    const Measured m = Measure(font, text, textMm, bitmap, bitmapWord);
    print::HeadBuffer out;
    out.dots = dotsBefore;
    out.startMm = std::min(m.textMm, m.bitmapMm);
    int textEnd = 0, bitmapEnd = 0;
    Compose(m, m.textMm - out.startMm, m.bitmapMm - out.startMm, out, textEnd, bitmapEnd);
    out.lengthMm = std::max(textEnd, bitmapEnd);
    return out;
}

print::HeadBuffer CHalvoStringFormat::FormatPrintDataEndAligned(const LOGFONTA* font, const char* text, int textMm,
                                                                const print::BitmapSource& bitmap,
                                                                uint32_t bitmapWord) {
    const Measured m = Measure(font, text, textMm, bitmap, bitmapWord);
    const int textEnd = m.HasText() ? m.textMm + m.textLength : 0;
    const int bitmapEnd = m.HasBitmap() ? m.bitmapMm + m.bitmapLength : 0;
    print::HeadBuffer out;
    out.startMm = m.textMm;
    if (m.HasBitmap() && (!m.HasText() || m.bitmapMm < m.textMm)) out.startMm = m.bitmapMm;
    int textAt = 0, bitmapAt = 0, length = 0;
    if (textEnd > bitmapEnd) {
        length = textEnd - (m.HasBitmap() ? m.bitmapMm : m.textMm);
        bitmapAt = textEnd - bitmapEnd;
    } else {
        length = bitmapEnd - (m.HasText() ? m.textMm : m.bitmapMm);
        textAt = bitmapEnd - textEnd;
    }
    out.lengthMm = std::max(length, 0);
    int ignoredText = 0, ignoredBitmap = 0;
    Compose(m, textAt, bitmapAt, out, ignoredText, ignoredBitmap);
    return out;
}

}  // namespace halvo
