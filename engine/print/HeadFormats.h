// Conversions of a one-bit image into a head buffer, column by column in the head's own layout,
// counting the ink drops they fire. Every column is checked against the buffer: what does not fit
// the head is cut off, never written past it. An image a conversion refuses (wrong height or bit
// count, a start beyond the head) is left out and the buffer is untouched.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "print/HeadGeometry.h"
#include "print/NozzleTable.h"
#include "print/PrintBitmap.h"

namespace print {

// Which nozzles of the HP 51645 head fire. Dot pattern: 255 every row and column; 1 every second
// row, odd columns starting one row lower; 2 every second row of every second column. Quality:
// 1 one nozzle per row (the rotation's), 2 the two others, 3 or 255 all three.
struct NozzleControl {
    uint8_t dotPattern = 255;
    uint8_t quality = 255;
    uint8_t rotation = 0;  // 0 to 2
};

struct HeadPlacement {
    int positionMm = 0;
    int rowOffset = 0;   // head row of the image's top row (the HP 51645 head)
    bool merge = false;  // the image replaces what its nozzles held; their drops are taken back
    bool text = false;   // a text surface, as high as the head; else an image as high as the rows used
    int lengthMm = 0;    // the text's length, which the reversed conversion ends it at
};

// The 22 nozzle words of one HP 51645 head column.
using HP51645ColumnWords = std::array<uint16_t, kHP51645WordsPerColumn>;

// The nozzle words of image column `column`, each ink pixel of rows firstRow, firstRow + rowStep
// ... firing its row's nozzles (row + rowOffset on the head): even nozzles in `even`, odd ones
// in `odd`.
void GatherHP51645Column(const NozzleControl& nozzles, const PrintBitmap& image, int column, int rowOffset,
                         int firstRow, int rowStep, HP51645ColumnWords& even, HP51645ColumnWords& odd);
// ORs `words` into head column `column` when it exists, first clearing the bits of `mask` and
// taking their drops off `dots` when merging; returns the drops written (0 when the column lies
// beyond the head or the buffer).
uint32_t WriteHP51645Column(const HeadGeometry& head, std::span<uint8_t> buffer, int column,
                            const HP51645ColumnWords& words, uint16_t mask, bool merge, uint32_t& dots);

// Each returns false when it refuses the image. `dots` gathers the drops (never below 0 after
// merging); `lengthMm`, where given, receives the printed length.
bool FormatHP51645Bitmap(const HeadGeometry& head, const NozzleControl& nozzles, std::span<uint8_t> buffer,
                         const PrintBitmap& image, const HeadPlacement& at, uint32_t& dots, int* lengthMm);
// The reversed form: the image's first column goes to the last head column it covers, even
// nozzles in that column, odd nozzles 32 columns on. No length.
bool FormatHP51645BitmapStaggered(const HeadGeometry& head, const NozzleControl& nozzles, std::span<uint8_t> buffer,
                                  const PrintBitmap& image, const HeadPlacement& at, uint32_t& dots);
bool CreateHP96BufferFromMem(const HeadGeometry& head, std::span<uint8_t> buffer, const PrintBitmap& image,
                             const HeadPlacement& at, uint32_t& dots, int* lengthMm);
bool CreateOlivettiBufferFromMem(const HeadGeometry& head, std::span<uint8_t> buffer, const PrintBitmap& image,
                                 const HeadPlacement& at, uint32_t& dots, int* lengthMm);

}  // namespace print
