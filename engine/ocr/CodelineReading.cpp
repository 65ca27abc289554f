// A field, code line or barcode of a zone bitmap read by font code: the neural reader for its
// fonts, the barcode library for barcodes and the OCR kit for the rest, as far as each is here.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "ocr/OcrEngine.h"
#include "recognition/CodelineMask.h"

namespace {

// Turns a BMP file in memory into text with one of three readers chosen by the font code.
// OCRGetCodeline clears the buffer, checks the bitmap and tries the neural reader when its models
// are ready and the code is in its range. Without the models, two of those codes are replaced by
// other font codes and the rest are refused. What remains goes to the barcode library or the OCR
// kit. A successful reading ends in ReadingDone, which logs the masked text and gives its length;
// a failed one leaves the buffer empty.
constexpr uint32_t kVarnekFirst = 0xF0000001;
constexpr uint32_t kVarnekLast = 0xF000000B;
constexpr uint32_t kVarnekOcrbAlpha = 0xF0000003;
constexpr uint32_t kVarnekOcrbNumeric = 0xF0000004;

// Puts a little-endian number together byte by byte, so neither the alignment of `p` nor the byte
// order of the machine matters: 36 00 00 00 (hex) gives 54.
uint32_t Word32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Indexed by font number less one. There are four entries, so fonts 5 to 11 must not be looked up
// here.
const char* const kVarnekFontLogs[] = {"-OCR-[VARNEK]: Reading with E13B font", "-OCR-[VARNEK]: Reading with CMC7 font",
                                       "-OCR-[VARNEK]: Reading with OCRB ALPHA NUMERIC font",
                                       "-OCR-[VARNEK]: Reading with OCRB NUMERIC font"};

// The neural reader's reading of the bitmap (a BMP file) in font 1 to 11 with the font's first
// area; -8 when it fails (the text is then empty).
int ReadWithVarnek(const OcrContext& context, const uint8_t* bitmap, char* buffer, int length, int font) {
    if (font <= 4) LOG_LINE(context.logSerial, LOG_MESS, "%s", kVarnekFontLogs[font - 1]);
    const int session = OCRVarnekModels().Session(font);
    const int area = OCRVarnekModels().Area(font, 0);
    // The file size stands at offset 2 of the BMP header as an unsigned number; it is capped so
    // that the conversion to int cannot turn negative.
    const int fileSize = static_cast<int>(std::min<uint32_t>(Word32(bitmap + 2), INT32_MAX));
    // Session -1 means there is none for this font; the reader is then not called and the reading
    // ends on the failure path below.
    const int read = session == -1 ? -1
                                   : OCRVarnek().readFromBitmap(session, area, const_cast<uint8_t*>(bitmap), fileSize,
                                                                0, 5, 0, buffer, length);
    if (read != 0) {
        LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-[VARNEK]: Reading FAILED");
        // The reader may have written part of a text before it failed, so the whole buffer is
        // cleared again.
        std::memset(buffer, 0, static_cast<size_t>(length));
        return -8;
    }
    LOG_LINE(context.logSerial, LOG_MESS, "-OCR-[VARNEK]: Reading OK");
    return 0;
}

// The closing log line of a reading; the text's length.
int ReadingDone(const OcrContext& context, const char* buffer, int length,
                std::chrono::steady_clock::time_point start) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    LOG_LINE(context.logSerial, LOG_RETURN, "-OCR-OCRGetCodeline(%.1f ms): %s ", ms,
             MaskCodeline(buffer, false).c_str());
    // The count stops at `length`, so the answer cannot exceed the buffer size even when the text
    // fills it to the last byte.
    return static_cast<int>(strnlen(buffer, static_cast<size_t>(length)));
}

}  // namespace

int OCRGetCodeline(OcrContext& context, const void* bitmap, char* buffer, int length, uint32_t fontCode, int threshold,
                   uint32_t timeoutMs) {
    LOG_LINE(context.logSerial, LOG_CALL, "-OCR-OCRGetCodeline(0x%08x,0x%08x,len=%d,font=0x%X,threshold=%d,timeout=%d)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(bitmap)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), length, fontCode, threshold,
             static_cast<int>(timeoutMs));
    const auto* bytes = static_cast<const uint8_t*>(bitmap);
    // This must come before the clearing below: a negative length converted to size_t would become
    // a huge count.
    if (!buffer || length <= 0) return -1;
    // Cleared before the bitmap and font checks, so that each later refusal leaves an empty text.
    std::memset(buffer, 0, static_cast<size_t>(length));
    // A BMP file: its two headers at least.
    if (!bytes || bytes[0] != 'B' || bytes[1] != 'M' || Word32(bytes + 2) < 54) return -8;
    const bool varnekFont = fontCode >= kVarnekFirst && fontCode <= kVarnekLast;
    // The code that the barcode library and the kit see; it differs from `fontCode` after a
    // remapping below.
    uint32_t kitFont = fontCode;
    if (OCRVarnekModels().Ready()) {
        if (varnekFont) {
            LOG_LINE(context.logSerial, LOG_MESS, "-OCR-VARNEK available and requested");
            const auto start = std::chrono::steady_clock::now();
            // The low byte is the font number: 0xF0000003 gives 3, the third font of the neural
            // reader.
            const int read = ReadWithVarnek(context, bytes, buffer, length, static_cast<int>(fontCode & 0xFF));
            if (read < 0) return read;
            return ReadingDone(context, buffer, length, start);
        }
        LOG_LINE(context.logSerial, LOG_MESS, "-OCR-VARNEK available but font not recognized");
    } else {
        LOG_LINE(context.logSerial, LOG_MESS, "-OCR-VARNEK not available verifying requested font for remapping");
        if (fontCode == kVarnekOcrbNumeric) {
            LOG_LINE(context.logSerial, LOG_MESS,
                     "-OCR-VARNEK not available font OCRB NUMERIC re-mapped to the corresponding Vuvad one");
            // The reading goes on below with code 4 in place of 0xF0000004, as if the caller had
            // asked for that font.
            kitFont = 4;
        } else if (fontCode == kVarnekOcrbAlpha) {
            LOG_LINE(context.logSerial, LOG_MESS,
                     "-OCR-VARNEK not available font OCRB ALPHANUMERIC re-mapped to the corresponding Vuvad one");
            kitFont = 1024;
        } else if (varnekFont) {
            // Reached by the neural fonts other than the two handled above. The range test
            // includes those two as well, so it has to come after them.
            LOG_LINE(context.logSerial, LOG_ERROR,
                     "-OCR-VARNEK not available and not re-mappable VARNEK font requested -> exit");
            return -1;
        }
    }
    // Tests the code after remapping. Barcode codes end in this branch, so the OCR kit is not a
    // fallback for them.
    if (CBarcodeLibrary::IsBarcodeCode(kitFont)) {
        if (!OCRIsSoftekLoaded()) {
            LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-SOFTEK font requested but SOFTEK not available -> exit");
            return -1;
        }
        const auto start = std::chrono::steady_clock::now();
        const int read = OCRBarcodeLibrary().ReadFirst(context, bytes, buffer, length, kitFont, timeoutMs);
        if (read < 0) {
            std::memset(buffer, 0, static_cast<size_t>(length));
            return read;
        }
        return ReadingDone(context, buffer, length, start);
    }
    const auto start = std::chrono::steady_clock::now();
    const int read = OCROcrKit().Read(context, bytes, buffer, length, kitFont, threshold);
    if (read < 0) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        return read;
    }
    return ReadingDone(context, buffer, length, start);
}
