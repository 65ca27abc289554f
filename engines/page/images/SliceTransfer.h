// Moving a page-scanner side from the scanner while it is being scanned: its acquired line
// count polled every 25 ms, a slice of 400 lines read as soon as more than 400 new lines are
// there, and after four polls in a row without new lines one last read without the more-data
// flag for the rest. The lines go into a native image buffer (header, grey palette, the lines
// first line first) no further than its committed size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

namespace page {

inline constexpr uint32_t kSliceLines = 400;
inline constexpr uint32_t kLinePollMs = 25;
inline constexpr uint32_t kIdlePollsBeforeLastSlice = 4;
// Header and grey palette before the lines of a native image buffer.
inline constexpr size_t kNativeHeaderBytes = 40 + 1024;

// The bytes of one transferred line: 5184 at 600 dpi, 2592 at 300, 0 for any other resolution.
uint32_t TransferLineBytes(uint32_t dpi);

// What the transfer asks of the device and its scanner.
class SliceSource {
public:
    // False once the feeding stopped or was aborted; `abortFlag` and `state` for the log.
    virtual bool StillFeeding(uint32_t& abortFlag, uint32_t& state) = 0;
    // The lines the scanner has acquired of the side, in units of 16 (request 87); false when
    // the request failed.
    virtual bool ReadLineUnits(uint32_t selector, uint32_t& units) = 0;
    // Up to `bytes` of the side into `destination` (request 39 and its bulk read), `moreData`
    // while the side is still being scanned; false when the request failed.
    virtual bool ReadAcquiredData(uint32_t selector, BYTE* destination, uint32_t bytes, uint32_t& received,
                                  bool moreData) = 0;

protected:
    ~SliceSource() = default;
};

enum class SliceResult {
    Transferred,
    Aborted,     // the feeding stopped: nothing more to report
    Failed,      // a request failed or the last read gave nothing: the side's acquisition failed
    Overflow,    // the side does not fit the buffer: the side's acquisition failed
    NoLineSize,  // no line length for the pass's resolution: the side's acquisition failed
};

// The side's transfer shape: the scanner's selector (1 front, 2 rear), the pass's resolution,
// and the trim of a pixel-interleaved sensor's height (pages by 15 lines, other documents to a
// multiple of 4 less 16).
struct SliceRequest {
    uint32_t selector = 1;
    uint32_t dpi = 300;
    bool pixelInterleaved = false;
    bool page = false;
};

// Transfers the side into `buffer` of `committed` bytes (header, palette and lines) and sets
// the header's width (the line length), height (the lines transferred) and image size. A side
// of 400 lines or fewer is transferred by its last read alone; a read that would pass the end
// of the buffer is not made (Overflow).
SliceResult ImagePacketTransferProcess(SliceSource& source, const SliceRequest& request, BYTE* buffer, size_t committed,
                                       uint32_t logSerial);

}  // namespace page
