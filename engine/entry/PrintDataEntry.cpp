// The checks and the entry line of an endorsement's print data.
#include "entry/PrintDataEntry.h"

#include <string>

#include "device/LogPointer.h"
#include "recognition/CodelineMask.h"

namespace {

constexpr uint32_t kMaxPrintMillimetres = 230;
constexpr uint32_t kMaxBitmapRowOffset = 74;
enum BitmapSource : uint32_t { kBitmapFile = 0, kBitmapInMemory = 1 };

}  // namespace

bool PrintDataValid(EntryFrame& frame, uint32_t flags, LOGFONTA, char* text, uint32_t textPosition, char* bitmap,
                    uint32_t bitmapPosition, uint32_t bitmapSource) {
    if (flags != 0) return false;
    if (text && textPosition > kMaxPrintMillimetres) return false;
    if (!bitmap) return true;
    if ((bitmapPosition & 0xFFFF) > kMaxPrintMillimetres || (bitmapPosition >> 16) > kMaxBitmapRowOffset) return false;
    if (bitmapSource == kBitmapFile && bitmap[0] == '\0') {
        frame.Log(__LINE__, LOG_ERROR, "Wrong BMP image path");
        return false;
    }
    if (bitmapSource != kBitmapFile && bitmapSource != kBitmapInMemory) {
        frame.Log(__LINE__, LOG_ERROR, "Wrong BMP source type");
        return false;
    }
    return true;
}

void WritePrintDataLine(EntryFrame& frame, uint32_t id, uint32_t flags, const LOGFONTA& font, const char* text,
                        uint32_t textPosition, const char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource,
                        bool showWholeText) {
    const std::string shown = MaskCodeline(text ? text : "", showWholeText);
    frame.Log(__LINE__, LOG_EXCALL, "SendPrinterData(%d, %d, 0x%08lx, \"%s\", %d, 0x%08lx, %d, %d)",
              static_cast<int>(id), static_cast<int>(flags), Hex(&font), shown.c_str(), static_cast<int>(textPosition),
              Hex(bitmap), static_cast<int>(bitmapPosition), static_cast<int>(bitmapSource));
}
