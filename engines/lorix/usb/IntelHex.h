// An Intel HEX text read into the USB controller's 64 KB address space: its data records laid
// into a RAM image and gathered into segments of consecutive bytes, each at most 4096 bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace lorix {

struct HexSegment {
    uint32_t start;
    uint32_t length;  // 1 to kMaxSegmentBytes
};

struct HexImage {
    static constexpr uint32_t kMaxSegmentBytes = 4096;
    static constexpr uint32_t kMaxSegments = 4096;

    std::vector<uint8_t> ram;  // the 64 KB address space
    std::vector<HexSegment> segments;

    const uint8_t* Bytes(const HexSegment& segment) const { return ram.data() + segment.start; }
};

// Why a text was refused.
enum class HexError {
    None,
    NoText,
    NoLineEnd,      // a line without CR LF after it
    NoColon,        // a line that does not start with ':'
    BadDigits,      // a field that is not hexadecimal, or a line too short for its byte count
    BadChecksum,    // the record's bytes and checksum do not sum to 0
    BadType,        // a record type other than data (0), end (1) and the address records (2 to 5)
    BadEndRecord,   // an end record with data
    OutsideMemory,  // data past 0xFFFF
    TooManySegments,
    NoEndRecord,
};

// Reads `text` (`length` characters) into `image`: the number of data bytes when the end
// record is reached, 0 otherwise with the reason in `error`. A blank after the first line's
// colon moves the fields of every line one character on per field (": 10 0000 00 ..."); the
// address records are read and skipped, data addresses are always the records' 16-bit fields.
// Every record is checked before anything is kept: a text with one bad record, data past the
// controller's memory or no end record gives 0, whatever came before it.
uint32_t ParseIntelHex(HexImage* image, const char* text, uint32_t length, HexError* error = nullptr);

}  // namespace lorix
