// Table-driven CRC-32 and bitwise CRC-16/X-25.
#include "common/Crc32Static.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

}  // namespace

uint32_t CCrc32Static::ComputeCrc32(const uint8_t* data, uint32_t length, uint32_t& result, bool skip,
                                    uint32_t skipStart, uint32_t skipLength) {
    if (!data || length == 0) {
        result = 0;
        return 13;
    }
    const uint64_t skipEnd = static_cast<uint64_t>(skipStart) + skipLength;
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i) {
        if (skip && i >= skipStart && i <= skipEnd) continue;
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ data[i]) & 0xFF];
    }
    result = crc ^ 0xFFFFFFFFu;
    return 0;
}

uint32_t ComputeCrc16(const uint8_t* data, uint32_t length) {
    const uint32_t count = length & 0xFFFF;
    uint32_t crc = 0xFFFF;
    for (uint32_t i = 0; i < count && data; ++i) {
        uint8_t byte = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = ((crc ^ byte) & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
            byte >>= 1;
        }
    }
    return ~crc;
}
