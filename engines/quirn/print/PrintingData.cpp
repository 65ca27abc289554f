// A print area's parameters and its head buffer.
#include "quirn/print/PrintingData.h"

#include <cstring>

#include "print/PrinterStatus.h"
#include "print/StringFormat.h"

namespace print {

CPrintingData::CPrintingData() = default;

bool CPrintingData::SetParam(uint32_t type, const void* value, uint32_t size) {
    if (value == nullptr) return false;
    auto number = [value] {
        uint32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        return v;
    };
    switch (type) {
        case kParamEnabled: enabled = number() != 0; return true;
        case kParamTrailingEdge: trailingEdge = number() != 0; return true;
        case kParamFont:
            if (size == 0) return false;
            if (size >= sizeof(LOGFONTA)) std::memcpy(&font, value, sizeof font);
            return true;
        case kParamText: SetText(static_cast<const char*>(value)); return true;
        case kParamTextPosition: textPosition = number(); return true;
        case kParamBitmapInMemory: bitmapInMemory = number() != 0; return true;
        case kParamBitmap: SetBitmap(value, size); return true;
        case kParamBitmapPosition: bitmapPosition = number(); return true;
        case kParamQuality: quality = number(); return true;
        default: return false;
    }
}

void CPrintingData::SetText(const char* value) { text = value == nullptr ? "" : value; }

void CPrintingData::SetBitmap(const void* data, uint32_t size) {
    if (bitmapInMemory && size != 0 && data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        bitmapData.assign(bytes, bytes + size);
        return;
    }
    bitmapFile = data == nullptr ? "" : static_cast<const char*>(data);
}

bool CPrintingData::FormatArea(uint32_t logTag, uint8_t rotation, PrintJob& job) const {
    job = PrintJob{};
    CStringFormat format(logTag, HeadType::HP51645, linesCode, QualityCode(quality), rotation,
                         static_cast<int>(topRow));
    BitmapSource bitmap;
    bitmap.inMemory = bitmapInMemory;
    if (bitmapInMemory) {
        bitmap.data = bitmapData.data();
        bitmap.size = bitmapData.size();
    } else {
        bitmap.file = bitmapFile;
    }
    const uint32_t positionWord = topRow << 16 | (bitmapPosition & 0xFFFF);
    const bool relative = !firstArea;
    std::optional<HeadBuffer> built =
        trailingEdge ? format.BuildHeadBufferTrailing(&font, text.c_str(), static_cast<int>(textPosition), bitmap,
                                                      positionWord, relative)
                     : format.BuildHeadBuffer(&font, text.c_str(), static_cast<int>(textPosition), bitmap, positionWord,
                                              relative);
    if (!built) return false;
    job.buffer = std::move(built->bytes);
    job.dots = built->dots;
    job.lengthMm = static_cast<uint32_t>(built->lengthMm);
    job.startMm = static_cast<uint32_t>(built->startMm);
    return true;
}

std::string CPrintingData::Describe() const {
    auto escaped = [](const std::string& s) {
        std::string out;
        for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
        return out;
    };
    return "En:" + std::to_string(enabled ? 1 : 0) + " Lead:" + std::to_string(trailingEdge ? 0 : 1) + " Text[" +
           std::to_string(textPosition) + " mm]:\"" + escaped(text) + "\" BMP[" + std::to_string(bitmapPosition) +
           " mm]:\"" + escaped(bitmapFile) + "\"";
}

}  // namespace print
