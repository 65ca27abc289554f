// The page scanner's buffer pool: two input buffers of 76 MB of address space, each committed
// for a side at the size its resolution needs, and one pending print job, whose 16-bit column
// words are laid out in the print head's nozzle order before they are queued.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/FamilyTraits.h"
#include "pipeline/BufferManager.h"
#include "pipeline/PrintJob.h"

namespace page {

inline constexpr uint32_t kInputBufferBytes = 0x4C00000;         // 76 MB: a 600-dpi side
inline constexpr uint32_t kLowResolutionInputBytes = 0x2800000;  // 40 MB: any other side
inline constexpr BufferLayout kBufferLayout{.imageBuffers = 2, .imageBufferBytes = kInputBufferBytes, .printJobs = 1};

// The bytes of an input buffer a side at `dpi` needs committed.
uint32_t InputBufferCommit(uint32_t dpi);
// A free input buffer committed for a side at `dpi`; null when both are busy or the commit fails.
ImageBufferDescriptor* GetInputBuffer(CBufferManager& manager, uint32_t dpi, uint32_t logSerial);

// The nozzle word of one column word: bits 0 to 11 to the head's nozzles, bits 12 to 15 dropped.
uint16_t NozzleWord(uint16_t column);
// `length` bytes of column words laid out as the head takes them: with `reverse` the columns up
// to the last one that prints in reverse order, then each column i below length / 6 as a 6-byte
// element (its nozzle word and 32 zero bits). The caller's data is left as it is.
std::vector<uint8_t> ConvertPrintData(const uint8_t* data, uint32_t length, bool reverse);
// Queues the job with its data converted; the pool's checks and answer.
int PrinterBuffersAdd(CBufferManager& manager, const uint8_t* data, int32_t length, const PrintJob* descriptor,
                      bool reverse);

}  // namespace page
