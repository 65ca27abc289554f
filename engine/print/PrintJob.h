// One queued print job: the head buffer of a document (or of one area of it) with the words the
// scanner is told about it. The buffer is held beside the words rather than as an address word,
// which a 64-bit pointer would not fit.
#pragma once

#include <cstdint>
#include <vector>

namespace print {

// Job flags of a multi-area job: bits 0..3 the number of the next area (4 less its index).
inline constexpr uint32_t kJobFirstArea = 0x10;
inline constexpr uint32_t kJobTrailingEdge = 0x20;
inline constexpr uint32_t kJobSequenceStart = 0x40;

struct PrintJob {
    uint32_t documentId = 0;  // with per-document printing, else 0
    std::vector<uint8_t> buffer;
    uint32_t dots = 0;
    uint32_t lengthMm = 0;
    uint32_t startMm = 0;
    uint32_t flags = 0;  // 0 for a whole-document job
    uint32_t Length() const { return static_cast<uint32_t>(buffer.size()); }
};

}  // namespace print
