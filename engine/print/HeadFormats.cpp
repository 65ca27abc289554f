// The head conversions.
#include "print/HeadFormats.h"

#include <algorithm>
#include <array>
#include <bit>

namespace print {

namespace {

bool NozzleFires(const NozzleControl& c, int i) {
    if (c.quality == 1) return i == c.rotation;
    if (c.quality == 2) return i != c.rotation;
    return true;
}

uint16_t WordAt(std::span<uint8_t> buffer, size_t offset) {
    return static_cast<uint16_t>(buffer[offset] | buffer[offset + 1] << 8);
}

void StoreWord(std::span<uint8_t> buffer, size_t offset, uint16_t value) {
    buffer[offset] = static_cast<uint8_t>(value);
    buffer[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void TakeBack(uint32_t& dots, uint32_t drops) { dots = drops > dots ? 0 : dots - drops; }

}  // namespace

uint32_t WriteHP51645Column(const HeadGeometry& head, std::span<uint8_t> buffer, int column,
                            const HP51645ColumnWords& words, uint16_t mask, bool merge, uint32_t& dots) {
    if (column < 0 || column >= head.columns) return 0;
    const size_t base = static_cast<size_t>(column) * head.bytesPerColumn;
    if (base + head.bytesPerColumn > buffer.size()) return 0;
    uint32_t written = 0;
    for (int w = 0; w < kHP51645WordsPerColumn; ++w) {
        uint16_t value = WordAt(buffer, base + 2 * w);
        if (merge) {
            TakeBack(dots, static_cast<uint32_t>(std::popcount(static_cast<uint16_t>(value & mask))));
            value &= static_cast<uint16_t>(~mask);
        }
        written += static_cast<uint32_t>(std::popcount(words[w]));
        StoreWord(buffer, base + 2 * w, static_cast<uint16_t>(value | words[w]));
    }
    return written;
}

namespace {

bool AcceptsHP51645(const HeadGeometry& head, const PrintBitmap& image, const HeadPlacement& at) {
    const int height = at.text ? head.rows : head.rowsUsed;
    return image.Header().bitCount == 1 && image.Header().imageSize != 0 && image.Height() == height &&
           at.rowOffset >= 0 && image.Height() + at.rowOffset <= head.rows;
}

}  // namespace

void GatherHP51645Column(const NozzleControl& nozzles, const PrintBitmap& image, int column, int rowOffset,
                         int firstRow, int rowStep, HP51645ColumnWords& even, HP51645ColumnWords& odd) {
    even.fill(0);
    odd.fill(0);
    for (int r = firstRow; r < image.Height(); r += rowStep) {
        if (!image.Ink(column, r)) continue;
        for (int i = 0; i < 3; ++i) {
            if (!NozzleFires(nozzles, i)) continue;
            const int n = 3 * (r + rowOffset) + i;
            if (n >= kHP51645Nozzles) continue;
            const NozzleBit nb = kHP51645NozzleTable[n];
            (n % 2 == 0 ? even : odd)[nb.word - 1] |= static_cast<uint16_t>(1u << (nb.bit - 1));
        }
    }
}

bool FormatHP51645Bitmap(const HeadGeometry& head, const NozzleControl& nozzles, std::span<uint8_t> buffer,
                         const PrintBitmap& image, const HeadPlacement& at, uint32_t& dots, int* lengthMm) {
    if (!AcceptsHP51645(head, image, at)) return false;
    const int m = head.MillimetresToColumns(at.positionMm);
    if (m < 0 || m >= head.columns) return false;
    const int rowOffset = at.text ? 0 : at.rowOffset;
    const int columnStep = nozzles.dotPattern == 2 ? 2 : 1;
    const int rowStep = nozzles.dotPattern == 1 || nozzles.dotPattern == 2 ? 2 : 1;
    const int last = std::min(head.columns, image.Width());
    int lastInk = -1;
    HP51645ColumnWords even, odd;
    for (int o = 0; o < last; o += columnStep) {
        const int firstRow = nozzles.dotPattern == 1 && o % 2 == 1 ? 1 : 0;
        GatherHP51645Column(nozzles, image, o, rowOffset, firstRow, rowStep, even, odd);
        uint32_t written = WriteHP51645Column(head, buffer, m + o, odd, kOddNozzleMask, at.merge, dots);
        written += WriteHP51645Column(head, buffer, m + o + 32, even, kEvenNozzleMask, at.merge, dots);
        dots += written;
        if (written != 0) lastInk = o;
    }
    if (lengthMm != nullptr && lastInk >= 0) *lengthMm = (lastInk + m + 1) * 254 / 2000;
    return true;
}

bool FormatHP51645BitmapStaggered(const HeadGeometry& head, const NozzleControl& nozzles, std::span<uint8_t> buffer,
                                  const PrintBitmap& image, const HeadPlacement& at, uint32_t& dots) {
    if (!AcceptsHP51645(head, image, at)) return false;
    int end = 0;
    int count = 0;
    if (at.text) {
        end = std::min(head.columns, head.MillimetresToColumns(at.positionMm + at.lengthMm));
        count = std::min(image.Width(), head.MillimetresToColumns(at.lengthMm));
    } else {
        end = head.MillimetresToColumns(at.positionMm) + image.Width();
        count = image.Width();
    }
    HP51645ColumnWords even, odd;
    for (int t = 0; t < count; ++t) {
        const int column = end - 1 - t;
        if (column < 0) break;
        GatherHP51645Column(nozzles, image, t, at.rowOffset, 0, 1, even, odd);
        dots += WriteHP51645Column(head, buffer, column, even, kEvenNozzleMask, at.merge, dots);
        dots += WriteHP51645Column(head, buffer, column + 32, odd, kOddNozzleMask, at.merge, dots);
    }
    return true;
}

bool CreateHP96BufferFromMem(const HeadGeometry& head, std::span<uint8_t> buffer, const PrintBitmap& image,
                             const HeadPlacement& at, uint32_t& dots, int* lengthMm) {
    if (image.Header().bitCount != 1 || image.Height() != 12) return false;
    const int m = head.MillimetresToColumns(at.positionMm);
    if (m < 0 || m >= head.columns) return false;
    int lastInk = -1;
    for (int o = 0; o < image.Width() && m + o < head.columns; ++o) {
        uint32_t j = 0;
        for (int r = 0; r < 12; ++r)
            if (image.Ink(o, r)) j |= 1u << (11 - r);
        const size_t base = static_cast<size_t>(m + o) * 2;
        if (base + 2 > buffer.size()) break;
        if (at.merge) {
            TakeBack(dots, static_cast<uint32_t>(std::popcount(buffer[base]) + std::popcount(buffer[base + 1])));
            buffer[base] = buffer[base + 1] = 0;
        }
        buffer[base] |= static_cast<uint8_t>(j & 0xFF);
        buffer[base + 1] |= static_cast<uint8_t>(j >> 8);
        dots += static_cast<uint32_t>(std::popcount(j));
        if (j != 0) lastInk = o;
    }
    if (lengthMm != nullptr && lastInk >= 0)
        *lengthMm = static_cast<int>(static_cast<int64_t>(m + 8 * (lastInk / 8 + 1)) * 1000 / head.dotsPerMetre);
    return true;
}

bool CreateOlivettiBufferFromMem(const HeadGeometry& head, std::span<uint8_t> buffer, const PrintBitmap& image,
                                 const HeadPlacement& at, uint32_t& dots, int* lengthMm) {
    if (image.Header().bitCount != 1 || image.Height() != 75) return false;
    const int m = head.MillimetresToColumns(at.positionMm);
    if (m < 0 || m >= head.columns) return false;
    int lastInk = -1;
    for (int o = 0; o < image.Width() && m + o < head.columns; ++o) {
        const size_t base = static_cast<size_t>(m + o) * head.bytesPerColumn;
        if (base + head.bytesPerColumn > buffer.size()) break;
        uint8_t column[10] = {};
        for (int r = 0; r < 75; ++r)
            if (image.Ink(o, r)) column[r / 8] |= static_cast<uint8_t>(0x80u >> (r % 8));
        uint32_t drops = 0;
        for (int b = 0; b < 10; ++b) {
            if (at.merge && buffer[base + b] != 0)
                TakeBack(dots, static_cast<uint32_t>(std::popcount(buffer[base + b])));
            buffer[base + b] = column[b];
            drops += static_cast<uint32_t>(std::popcount(column[b]));
        }
        dots += drops;
        if (drops != 0) lastInk = o;
    }
    if (lengthMm != nullptr && lastInk >= 0)
        *lengthMm =
            at.positionMm + static_cast<int>(static_cast<int64_t>(8) * (lastInk / 8) * 1000 / head.dotsPerMetre);
    return true;
}

}  // namespace print
