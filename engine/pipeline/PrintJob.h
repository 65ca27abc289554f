// The print job descriptor queued with each print buffer: seven 32-bit words.
#pragma once

#include <cstdint>

struct PrintJob {
    uint32_t documentId;     // when document-bound printing is on, else 0
    uint32_t headBuffer;     // 0: buffers are passed by pointer beside the descriptor
    uint32_t length;         // data length in bytes
    uint32_t dotCount;       // ink drops in the buffer
    uint32_t printedLength;  // millimetres
    uint32_t startPosition;  // millimetres
    uint32_t flags;  // 0 whole document; multi-area: area number, 0x10 first, 0x20 trailing edge, 0x40 sequence start
};
static_assert(sizeof(PrintJob) == 28);
