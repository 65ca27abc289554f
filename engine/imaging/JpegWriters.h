// The JPEG writers: one per source pixel format and output-buffer strategy. Each returns the
// stream length and stores the stream's address through `out`, or returns a negative code and
// stores nothing: -1 no source (or work buffer), -2 quality outside 1..99, -3 no output memory
// or the stream does not fit it, -5 zero width or height. Streams are virtual-memory regions
// that the caller releases with the allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

namespace imaging::jpeg {
// Room of the fixed strategy and size of the caller's work buffer.
inline constexpr size_t kFixedBufferSize = 1572864;
inline constexpr size_t kWorkBufferSize = 41943040;
}  // namespace imaging::jpeg

// 8-bit grey DIB into a fixed 1.5 MiB buffer.
int GrayDibToJpeg(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi);
// 8-bit grey DIB into a reservation of the image size rounded down to whole MiB plus 1 MiB.
int GrayDibToJpegSized(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi);
// 8-bit grey DIB coded in the caller's 40 MiB work buffer, handed out in a region of its own.
int GrayDibToJpegInBuffer(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, BYTE* workBuffer);

// The same for 24-bit colour DIBs (pixels blue, green, red), coded 4:2:0.
int ColorDibToJpeg(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi);
int ColorDibToJpegSized(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi);
int ColorDibToJpegInBuffer(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, BYTE* workBuffer);

// A fast-colour scan (8-bit DIB, first column of colour `phase`) as a colour stream, fixed
// buffer; reconstructed at full resolution, or first halved by FastColorToHalfRgb24.
int FastColorToJpeg(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, int phase);
int FastColorToJpegHalf(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, int phase);
// A fast-colour scan as a grey stream, fixed buffer: the grey values of FastColorToGrayDib at
// full resolution, formed row by row while coding, with no intermediate image.
int FastColorToGrayJpegDirect(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, int phase);
