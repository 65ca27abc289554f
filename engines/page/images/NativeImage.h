// The native image of a page-scanner side: the lines of its native image buffer (the DIB header,
// the grey palette, the lines as the scanner sent them, each sample inverted) turned into the
// upright 8-bit image the compression thread crops and converts. How the lines turn depends on
// the sensor and the document:
//   a cheque or card on a sensor of one byte per pixel (colour one component per line): the lines
//     turned a quarter round, line i becoming column H - 1 - i and byte j row W - 1 - j, so that
//     the image is H wide and W high;
//   a page: each line becomes one row of the image (the front turned half round: the lines
//     from the last, each in reverse pixel order); on a sensor of three bytes per pixel the row
//     holds the line's three colour planes one after the other (samples 0, 1, 2; the turned
//     front's 2, 1, 0). Where the sides come mirrored (the Tavik's) the front is only flipped top
//     to bottom (the lines from the last, each in pixel and sample order) and the rear mirrored
//     (its lines in order, each reversed as the page scanner's front lines are). The image keeps
//     the buffer's width and height: colour on a sensor of one byte per pixel stays one
//     component per row, as the page converters take it;
//   three bytes per pixel, cheque or card: three planes of the samples 2, 1 and 0 stacked, each
//     turned a quarter round like a grey side; H wide, W high.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

namespace page {

struct NativeLayout {
    bool pixelInterleaved = false;  // the sensor sends three samples per pixel
    bool page = false;              // a full page (document type 2)
    bool front = true;
    bool mirrored = false;  // a page's sides come mirrored against the page scanner's
};

// Builds the native image of `buffer` (a native image buffer as the slice transfer leaves it)
// into `destination` of `capacity` bytes: the header (width and height as above), the grey
// palette and the pixels. False, with nothing written, when the buffer's header is not one of
// 8-bit lines, its lines do not split into three samples where they must, or the image does not
// fit `capacity`.
bool BuildNativeImage(const BYTE* buffer, const NativeLayout& layout, BYTE* destination, size_t capacity);

// The lines of three bytes a pixel (`lineBytes` each, `lineCount` of them) as three planes of
// the samples 2, 1 and 0 stacked, each turned a quarter round and inverted: lineBytes rows of
// lineCount bytes in `image`. False, with nothing written, when a line is not whole pixels.
bool RotateInvertColourPlanes(const BYTE* lines, BYTE* image, uint32_t lineBytes, uint32_t lineCount);

}  // namespace page
