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
    // Fills `changes` with the row's changing elements: -1, the positions where the colour
    // differs from the pixel before (white before the first), then three entries `width`.
    void FindChanges(const BYTE* row, uint32_t width, std::vector<int32_t>& changes) const;
    void CodeRow(const int32_t* coding, const int32_t* reference, int32_t width);
    void PutRun(int32_t run, bool black);
    void PutBits(uint32_t bits, int count) {
        buffer_ = (buffer_ << count) | bits;
        bufferedBits_ += count;
        if (bufferedBits_ >= 32) {
            bufferedBits_ -= 32;
            const uint32_t word = uint32_t(buffer_ >> bufferedBits_);
            next_[0] = BYTE(word >> 24);
            next_[1] = BYTE(word >> 16);
            next_[2] = BYTE(word >> 8);
            next_[3] = BYTE(word);
            next_ += 4;
        }
    }
    // Makes sure `bytes` more fit; false when the output cannot grow that far.
    bool Reserve(size_t bytes);

    BYTE* out_ = nullptr;
    BYTE* next_ = nullptr;
    BYTE* end_ = nullptr;
    const imaging::GrowOutput* grow_ = nullptr;
    uint64_t buffer_ = 0;
    int bufferedBits_ = 0;
    std::vector<int32_t> coding_;
    std::vector<int32_t> reference_;
};
