// Input buffers by resolution and the print head's nozzle order.
#include "page/images/PageBuffers.h"

#include <algorithm>
#include <cstring>

#include "common/EventLogger.h"

namespace page {

namespace {

constexpr uint32_t kFullCommitResolution = 600;
constexpr uint32_t kElementBytes = 6;
constexpr int kNozzleBits = 12;
// The head's nozzle of column bits 0 to 11.
constexpr uint16_t kNozzles[kNozzleBits] = {0x0010, 0x0008, 0x0001, 0x0002, 0x0004, 0x0200,
                                            0x0400, 0x0800, 0x0100, 0x0080, 0x0040, 0x0020};

uint16_t Word(const uint8_t* bytes, uint32_t i) { return static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); }

}  // namespace

uint32_t InputBufferCommit(uint32_t dpi) {
    return dpi == kFullCommitResolution ? kInputBufferBytes : kLowResolutionInputBytes;
}

ImageBufferDescriptor* GetInputBuffer(CBufferManager& manager, uint32_t dpi, uint32_t logSerial) {
    ImageBufferDescriptor* d = manager.GetBuffer(InputBufferCommit(dpi));
    if (d)
        LOG_LINE(logSerial, LOG_MESS, "--GetInputBuffer %d 0x%08x (Busy %d) Committed at %u DPI", d->index,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(d->buffer)), manager.GetBusyBufferCount(), dpi);
    return d;
}

uint16_t NozzleWord(uint16_t column) {
    uint16_t word = 0;
    for (int bit = 0; bit < kNozzleBits; ++bit)
        if (column >> bit & 1) word = static_cast<uint16_t>(word | kNozzles[bit]);
    return word;
}

std::vector<uint8_t> ConvertPrintData(const uint8_t* data, uint32_t length, bool reverse) {
    std::vector<uint8_t> columns(data, data + length);
    if (reverse) {
        // Trailing columns that print nothing stay at the end.
        uint32_t last = length / 2;
        while (last > 0 && Word(columns.data(), last - 1) == 0) --last;
        for (uint32_t a = 0, b = last ? last - 1 : 0; a < b; ++a, --b) {
            std::swap(columns[2 * a], columns[2 * b]);
            std::swap(columns[2 * a + 1], columns[2 * b + 1]);
        }
    }
    std::vector<uint8_t> out(length, 0);
    for (uint32_t i = 0; i < length / kElementBytes; ++i) {
        const uint16_t nozzles = NozzleWord(Word(columns.data(), i));
        out[kElementBytes * i] = static_cast<uint8_t>(nozzles & 0xFF);
        out[kElementBytes * i + 1] = static_cast<uint8_t>(nozzles >> 8);
    }
    return out;
}

int PrinterBuffersAdd(CBufferManager& manager, const uint8_t* data, int32_t length, const PrintJob* descriptor,
                      bool reverse) {
    // A job the pool refuses is refused before anything of it is read.
    if (!data || length <= 0 || length >= CBufferManager::kPrintJobSize || !descriptor)
        return manager.PrinterBuffersAdd(data, length, descriptor);
    const std::vector<uint8_t> converted = ConvertPrintData(data, static_cast<uint32_t>(length), reverse);
    return manager.PrinterBuffersAdd(converted.data(), length, descriptor);
}

}  // namespace page
