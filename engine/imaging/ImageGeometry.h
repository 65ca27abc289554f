// Geometry on packed DIBs: turning by an angle (deskew) and by a half turn, and the turned
// copy of a region of a raw scan.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// RotateDib interpolations.
inline constexpr int kRotateNearest = 0;
inline constexpr int kRotateLinearAlongRows = 1;
inline constexpr int kRotateBilinear = 2;

// Turns an 8-bit DIB in place by `angle` radians about its centre (8-bit fixed-point
// weights). Pixels whose source lies outside take `fill`, or keep their value when `fill` is
// negative. Returns 0, or -1 with the library error text set ("Unsupported pixel format"
// unless 8-bit, or a failure of the view).
int RotateDib(BYTE* dib, float angle, int interpolation, int fill);

// Turns an 8-bit DIB by 180 degrees in place (rows of image size / height bytes, the width's
// bytes moved). Returns 0, or -1 without an image or with an image size too small for its
// rows.
int Rotate180Dib8(BYTE* dib);

// Writes into `dib` (header, palette: grey for 8 bits, black and white for 1 bit; pixels) the
// turned copy of the scan region of columns firstColumn..lastColumn and rows firstRow..lastRow:
// output pixel (row j, column i) is the scan's pixel (row firstRow + i, column firstColumn + j),
// the region's columns taken from its right end when `mirror` is set; width and height are the
// region's rows and columns rounded down to whole 8s. The scan has `height` rows of `width`
// pixels `stride` bytes apart, 1 byte a pixel (3 for 24-bit output); the sensor-joint columns
// are mended with the mean of their neighbours. Returns 1, or 0 for a missing buffer, another
// bit count or a region outside the scan.
int BuildDibFromScanRegion(const BYTE* scan, BYTE* dib, BOOL mirror, int height, int width, int stride, int bitCount,
                           int firstColumn, int lastColumn, int firstRow, int lastRow);
