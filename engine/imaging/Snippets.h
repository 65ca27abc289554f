// Snippet cutting: a zone of a document image cut out, turned into one of eight
// orientations and handed out as a complete BMP file (bitonal, grey or colour) or as a JPEG
// stream in virtual memory that the caller releases with the allocator.
#pragma once

#include <cstdint>

#include "imaging/ImageResults.h"
#include "platform/wintypes.h"

// One snippet request, passed by value.
struct SnippetRequest {
    const BYTE* source;           // 8-bit grey (with its palette) or 24-bit colour DIB, rows bottom-up
    BYTE** output;                // receives the snippet
    int32_t x, y, width, height;  // from the left (right when mirrored) and bottom edges
    int32_t orientation;          // 0 to 7
    int32_t colourMode;           // 0 grey, 1 bitonal, else colour
    uint32_t compression;         // bytes 1, quality, 0x53, 0x55 from the lowest up: JPEG; else BMP
    uint32_t unitsAndSide;        // low 16 bits: 0 thousandths of an inch, else millimetres; high: side 1 or 2
    int32_t mirror;
    int32_t dpi;
    int32_t level;  // binarisation level 1 to 9
    int16_t speed;  // binarisation speed
    int32_t speckFilter;
    int32_t speckSize;
};

// Orientations, in image terms (x right, y down within the zone).
enum SnippetOrientation : int32_t {
    kSnippetUnchanged = 0,
    kSnippetTurnedAnticlockwise = 1,
    kSnippetTurned180 = 2,
    kSnippetTurnedClockwise = 3,
    kSnippetFlippedTopToBottom = 4,
    kSnippetTransposed = 5,  // turned anticlockwise, then flipped top to bottom
    kSnippetFlippedLeftToRight = 6,
    kSnippetTurnedClockwiseFlipped = 7,
};

// The registry value that chooses the Otsu binarisation for bitonal snippets, under the user
// hive.
inline constexpr const char* kSnippetBinarisationKey = "Software\\Corvan\\SorvelApi\\LxEngine\\Micr+Ocr";
inline constexpr const char* kStaticBinarisationValue = "staticBinarization";

// Cuts the zone (millimetres or thousandths of an inch at the request's dpi; the all-zero
// zone is the whole image, a zone reaching past the image is clipped) and encodes it. The
// source's depth decides grey or colour; bitonal snippets need a grey source and are
// binarised with the Otsu method when "staticBinarization" is set (its value the percentage),
// else adaptively with the request's level and speed. BMP rows are padded to whole 4-byte
// units. Returns the snippet's length, or kNoImage (no source, or a bitonal request on a
// colour source), kNoMemory, kOutsideImage (outside or empty, or a dpi below
// 100), or the negative error of the binarisation or the JPEG writer. -1 and -9 leave the
// output untouched, the others set it to null.
int ExtractSnippet(SnippetRequest request);

// The same for 200- and 100-dpi sources with the fixed-point units of the Lorix engine:
// millimetres x 8 or thousandths / 5 (halved first at 100 dpi); the mirror flag alone decides
// mirroring; "staticBinarization" set selects the Otsu method with percentage 0.
int ExtractSnippetAt200Dpi(SnippetRequest request);

// The same cutter over a raw 8- or 24-bit pixel buffer (rows bottom-up, `stride` bytes
// apart) with the units of ExtractSnippetAt200Dpi; a clipped zone is cut down to whole
// 4-pixel units, and bitonal snippets take the raw samples as they are (0 black).
int ExtractSnippetFromRaw(SnippetRequest request, int width, int height, int stride, int bitCount);

// The JPEG quality of a compression code, 0 for BMP.
int ParseJpegQualityCode(uint32_t compression);
