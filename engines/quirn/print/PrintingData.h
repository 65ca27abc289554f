// One print area of the multi-line printer: what to print in it (font, text, bitmap, their
// positions), along which edge, with which nozzle use, on which rows of the head.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/font.h"
#include "print/PrintJob.h"

namespace print {

// SetParam types.
enum PrintingParam : uint32_t {
    kParamEnabled = 0,
    kParamTrailingEdge = 1,
    kParamFont = 2,
    kParamText = 3,
    kParamTextPosition = 4,
    kParamBitmapInMemory = 5,
    kParamBitmap = 6,
    kParamBitmapPosition = 7,
    kParamQuality = 8,
};

class CPrintingData {
public:
    CPrintingData();
    virtual ~CPrintingData() = default;

    // Stores one parameter from `value` (`size` bytes for a font or a bitmap in memory); false for
    // a null value or an unknown type. A font shorter than the record is not taken, and still
    // counts as stored, unless its size is 0.
    bool SetParam(uint32_t type, const void* value, uint32_t size);
    void SetText(const char* text);
    // A bitmap in memory (with the in-memory flag set and a size) is copied; otherwise `data` is
    // the bitmap's file name.
    void SetBitmap(const void* data, uint32_t size);

    // Builds this area's head buffer into `job` (buffer, dots, length and start; the other words
    // cleared). False when no buffer could be made.
    bool FormatArea(uint32_t logTag, uint8_t rotation, PrintJob& job) const;
    // "En:%d Lead:%d Text[%u mm]:"%s" BMP[%u mm]:"%s"", line breaks written as \n.
    std::string Describe() const;

    bool enabled = false;
    bool trailingEdge = false;
    bool firstArea = true;  // when clear, the builders line up the ends of text and bitmap
    LOGFONTA font{};
    std::string text;
    uint32_t textPosition = 0;
    bool bitmapInMemory = false;
    std::vector<uint8_t> bitmapData;
    std::string bitmapFile;
    uint32_t bitmapPosition = 0;
    uint32_t quality = 0;
    uint32_t linesCode = 0;  // 25-row lines the area uses, 0 for all rows
    uint32_t topRow = 0;
};

}  // namespace print
