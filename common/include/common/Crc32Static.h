// CRC-32 (ISO-HDLC: zlib, Ethernet) and CRC-16/X-25 checksums.
#pragma once

#include <cstdint>

class CCrc32Static {
public:
    CCrc32Static() = default;
    virtual ~CCrc32Static() = default;

    // Writes the CRC-32 of `length` bytes to `result` and returns 0; returns 13 (invalid data)
    // with result 0 for a null pointer or length 0. With `skip` set, the bytes from skipStart
    // to skipStart + skipLength (both included) are left out.
    static uint32_t ComputeCrc32(const uint8_t* data, uint32_t length, uint32_t& result, bool skip = false,
                                 uint32_t skipStart = 0, uint32_t skipLength = 4);
};

// CRC-16/X-25 of the first (length mod 65536) bytes in the low 16 bits; the high 16 bits are set.
uint32_t ComputeCrc16(const uint8_t* data, uint32_t length);
