// The Halvo device's reading of a code line or barcode in an image the host gives: the registry's
// font and threshold overrides first, the font kind's library code, the OCR and barcode
// libraries' reading, and the SNMP summary's reading, reject and total-reject counters of the
// character fonts; the text of a manufacturing serial number.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace halvo {

class CodelineReadingOwner {
public:
    virtual uint32_t LogSerial() const = 0;
    virtual void SetApiError(uint32_t code) = 0;
    virtual void SendSoftwareErrorTrap(int32_t code, const char* text) = 0;
    // The recognition engines are loaded and the device's recognition context is ready.
    virtual bool OcrAvailable() const = 0;
    // The libraries' reading of `bitmap` with library font `code`: their result, negative when
    // it failed.
    virtual int ReadOcr(const void* bitmap, char* text, int length, uint32_t code, int threshold) = 0;
    // The registry's OCR font and threshold overrides, 0 when none.
    virtual DWORD OcrFontOverride() const = 0;
    virtual DWORD OcrThresholdOverride() const = 0;
    // One more of an SNMP trap counter of the device.
    virtual void CountTrap(int32_t counter) = 0;
    // The last font kind the device reads (a later one is a font without a code) and the last
    // one its font override may name.
    struct OcrFontRange {
        int lastFont = 45;
        DWORD lastOverride = 38;
    };
    virtual OcrFontRange OcrFonts() const { return {}; }

protected:
    ~CodelineReadingOwner() = default;
};

// 1 once read; 0 with API error 6 (the recognition not available) or 5 (a font kind without a
// library code, or the libraries' failure), its log line and the software-error trap.
int GetOCRCodeline(CodelineReadingOwner& owner, const void* bitmap, char* text, int length, int kind, int threshold);

// The number as nine decimal digits, in a buffer of at least 11 bytes; 0 otherwise.
int FormatSerialNumber(char* buffer, uint32_t size, uint32_t number);

}  // namespace halvo
