// Conversions of the scanner's compact colour layouts into ordinary DIBs: fast-colour scans
// (one colour per column) and two-channel scans (columns alternating between two channels),
// and the wrappers that code the converted image as grey JPEG. Results are byte counts, or
// -1 no source, -3 no memory, -5 an empty image. The converted DIBs are intermediates, in work
// memory; the JPEG wrappers' streams are virtual memory that the caller releases with the
// allocator.
#pragma once

#include <cstdint>

#include "imaging/WorkMemory.h"
#include "platform/wintypes.h"

// 24-bit DIB of the same size (blue, green, red); returns the number of pixel bytes.
int FastColorToRgb24(const BYTE* dib, imaging::WorkMemory& out, int phase);
// 24-bit DIB at half resolution (100 dpi), 4 columns (rows) dropped at each side when the
// width (height) modulo 16 is 8 or more; returns the number of pixel bytes.
int FastColorToHalfRgb24(const BYTE* dib, imaging::WorkMemory& out, int phase);
// 8-bit luminance DIB, at dpi 100 halved in both directions; returns header, palette and
// pixel bytes.
int FastColorToGrayDib(const BYTE* dib, imaging::WorkMemory& out, uint32_t dpi, int phase);

// 8-bit DIB of one channel of a two-channel scan. With the phase bit set the Even split takes
// the even columns, else the odd ones; the Odd split takes the other columns. Full resolution
// fills the other columns with means, dpi 100 keeps one sample per column pair and every other
// row. Returns the output's image size.
int SplitTwoChannelEven(const BYTE* dib, imaging::WorkMemory& out, int phaseBit, uint32_t dpi);
int SplitTwoChannelOdd(const BYTE* dib, imaging::WorkMemory& out, int phaseBit, uint32_t dpi);

// Grey JPEG streams (fixed buffer, see JpegWriters.h) of FastColorToGrayDib's image and of the
// channel that SplitTwoChannelEven takes (at dpi 100 with the height 4 less when half the
// height is not a multiple of 8).
int FastColorToGrayJpeg(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, int phase);
int TwoChannelToGrayJpeg(const BYTE* dib, BYTE** out, BYTE quality, int phaseBit, uint32_t dpi);
