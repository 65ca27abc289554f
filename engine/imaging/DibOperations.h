// Small operations on 8-bit packed DIBs: cutting and pasting rectangles, and building a DIB
// from columns of samples. Rectangles are given in memory rows (bottom = first memory row of
// the rectangle) and are checked against the image.
#pragma once

#include <cstdint>

#include "imaging/WorkMemory.h"
#include "platform/wintypes.h"

// New 8-bit DIB (work memory) of the rectangle (right - left + 1) x (top - bottom + 1) with a
// grey palette; returns header, palette and pixel bytes, or -1 no source, -3 no memory, -5 an
// empty rectangle, -9 a rectangle that leaves the image.
int CropDib8(const BYTE* dib, imaging::WorkMemory& out, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Copies `dib` into `target` at the rectangle, whose size must be the source's (else -5) and
// which must lie inside the target (else -9); returns the bytes copied, -1 without an image.
int PasteDib8(const BYTE* dib, BYTE* target, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Writes into `dib` (header, palette, pixels) an image whose column i holds the i-th run of
// `samplesPerColumn` consecutive samples (column width - 1 - i with `flip`), the width being the
// column count rounded down to whole fours; pixels are copied for 8 bits only. Returns 1, or 0
// when an argument is missing.
int BuildGrayDibFromColumns(const BYTE* columns, BYTE* dib, BOOL flip, uint32_t columnCount, uint32_t samplesPerColumn,
                            uint16_t bitCount);
