// The CCITT Group 4 (ITU-T T.6) coder of bitonal DIBs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageResults.h"
#include "platform/wintypes.h"

namespace imaging::g4 {

// Bytes one coded row can take at most: every mode code moves a0 right by at least one
// pixel, so a row has at most width + 1 codes, and the longest (horizontal mode, 3 bits and
// two run codes of at most 25 bits) stays below 7 bytes; the extended make-up codes add 12
// bits per 2560 pixels of run.
inline size_t MaxRowBytes(uint32_t width) { return 7 * (size_t(width) + 1) + width / 1024 + 8; }
// Bytes a whole page can take at most, end-of-facsimile-block included.
inline size_t MaxStreamBytes(uint32_t width, uint32_t height) { return size_t(height) * MaxRowBytes(width) + 16; }

}  // namespace imaging::g4

// Codes a bitonal DIB (40-byte header, 2-entry palette, rows bottom-up with a stride of the
// image size divided by the height, bit 1 white, most significant bit first) as one T.6 page:
// top row first, each row against the row above it (the first against a white line), closed
// by the end-of-facsimile-block and padded to a whole byte.
class CG4 {
public:
    CG4() = default;
    virtual ~CG4();

    // Codes the page into `out` (`capacity` bytes, and what `grow` adds). Returns the stream
    // length, kNoImage for a missing argument or an empty image, or kNoMemory when the stream
    // does not fit; nothing is ever written past the capacity.
    int Encode(const BYTE* dib, BYTE* out, size_t capacity, const imaging::GrowOutput* grow = nullptr);

private:
    // Makes sure `bytes` more fit behind `next`; false when the output cannot grow that far.
    bool Reserve(const BYTE* next, size_t bytes);

    BYTE* out_ = nullptr;
    BYTE* end_ = nullptr;
    const imaging::GrowOutput* grow_ = nullptr;
    std::vector<int32_t> coding_;
    std::vector<int32_t> reference_;
};
