// The records every stage of the code-line reader passes between them, and its status codes.
// Integers are 32 bits; coordinates are pixels of the 200-dpi work image unless stated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

// The answer of every operation of the engine, its utilities and its stages.
enum Glyptor_Status : int32_t {
    Glyptor_SUCCESS = 0,
    Glyptor_FAILURE = 1,
    Glyptor_NOT_READY = -1,  // only from OpenSession, when the engine failed to start
};

// One grey or binary image, one byte per pixel, 0 ink and 255 paper. The record owns its
// pixel buffer (allocated with new[]): whoever frees the record frees the buffer first.
struct Glyptor_SImageData {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t bitsPerPixel = 8;         // 1 or 8 as decoded; work images always carry 8
    uint32_t resolution = 0;           // dots per inch from a BMP header, else left as it was
    uint32_t stride = 0;               // bytes from one row to the next
    uint8_t* puchImageData = nullptr;  // height x stride bytes, top row first
};

// A rectangle: note that the height comes before the width.
struct SGlyptorRect {
    int32_t nXpos = 0;
    int32_t nYpos = 0;
    int32_t nHeight = 0;
    int32_t nWidth = 0;
};
static_assert(sizeof(SGlyptorRect) == 16);

// One connected group of black pixels found by a flood fill. A region on one row reports a
// height of 2, one in one column a width of 2.
struct SGlyptorRegions {
    int32_t nXpos = 0;
    int32_t nYpos = 0;
    int32_t nHeight = 0;
    int32_t nWidth = 0;
    uint32_t unPixelCount = 0;
};
static_assert(sizeof(SGlyptorRegions) == 20);

// One recognised character: its box, the recogniser's confidence and the symbol
// ("0123456789:;<=" for E-13B, ">" as well for CMC-7).
struct SSymbolData {
    int32_t nXpos = 0;
    int32_t nYpos = 0;
    int32_t nHeight = 0;
    int32_t nWidth = 0;
    double dConfidence = 0;
    char chSymbol = '?';
    bool bFromBars = false;  // CMC-7: the character is the code its bars read surely
};
static_assert(sizeof(SSymbolData) == 32);

inline constexpr int kMaxSymbols = 200;  // symbols a result holds (and bytes of its text)

// The latest recognition pass of a session with the session's four work images. With 64-bit
// pointers the record is 64 bytes rather than the 44 of a 32-bit build.
struct stResultData {
    int32_t nFont = 1;  // 1 E-13B, any other value CMC-7
    uint8_t bCodelineFound = 0;
    float fSkew = 0;  // degrees
    int32_t nNoOfSymbols = 0;
    SSymbolData* pstSymbols = nullptr;  // kMaxSymbols records, owned by the session
    char* pchText = nullptr;            // kMaxSymbols bytes, owned by the session
    int32_t nLineConfidence = 0;
    Glyptor_SImageData* pstImage1 = nullptr;  // the band; later the denoised band
    Glyptor_SImageData* pstImage2 = nullptr;  // the deskewed band; after binarisation the binary band
    Glyptor_SImageData* pstImage3 = nullptr;  // the grey band given to segmentation
    Glyptor_SImageData* pstImage4 = nullptr;  // the band for the 180-degree pass
};

// A copy of one pass's result (pass 0 and pass 1 of the upside-down search).
struct SPassResult {
    int32_t nFont = 1;
    float fSkew = 0;
    int32_t nNoOfSymbols = 0;
    SSymbolData* pstSymbols = nullptr;
    char* pchText = nullptr;
    int32_t nLineConfidence = 0;
    uint8_t bCodelineFound = 1;
};

// The processing settings of a session.
struct SConfigParameters {
    uint8_t bSkewCorrection = 0;
    uint8_t bNoiseRemoval = 1;
    uint8_t bBinarization = 1;
    uint8_t bUpsideDownSearch = 0;
    int32_t nFontType = 1;  // 1 E-13B, 2 CMC-7, 5 detect
    int32_t nWorkingResolution = 200;
    int32_t nCharConfidence = 0;  // carried, read by no stage
    int32_t nRecogMethodE13B = 1;
    int32_t nRecogMethodCMC7 = 1;
};
static_assert(sizeof(SConfigParameters) == 24);

// A message for the session log: level 1 information, 2 warning, 3 error.
struct SGlyptor_LogInfo {
    int32_t nLevel = 1;
    const char* pchMessage = "";
};

// Font codes of the session and the symbol classes of the recogniser.
inline constexpr int kFontE13B = 1;
inline constexpr int kFontCMC7 = 2;
inline constexpr int kFontDetect = 5;
inline constexpr const char kSymbolClasses[] = "0123456789:;<=>";
inline constexpr int kE13BClasses = 14;
inline constexpr int kCMC7Classes = 15;
inline constexpr int kWorkingResolution = 200;
