// Where each nozzle of the HP 51645 head sits in a column's 44 bytes: 300 nozzles, three per row
// (nozzle n = 3 x row + i), each one bit of one of the column's 22 little-endian 16-bit words.
// Even nozzles take the odd bit numbers (mask 0x5555), odd nozzles the even ones (0xAAAA).
#pragma once

#include <array>
#include <cstdint>

namespace print {

struct NozzleBit {
    uint8_t word;  // 1 to 22
    uint8_t bit;   // 1 to 14: the nozzle is 1 << (bit - 1) of word (word - 1)
    constexpr bool operator==(const NozzleBit&) const = default;
};

inline constexpr int kHP51645Nozzles = 300;
inline constexpr int kHP51645WordsPerColumn = 22;
inline constexpr uint16_t kEvenNozzleMask = 0x5555;
inline constexpr uint16_t kOddNozzleMask = 0xAAAA;

constexpr NozzleBit HP51645Nozzle(int n) {
    return {static_cast<uint8_t>(1 + (15 * (n / 2) + 8 * (n % 2)) % 22),
            static_cast<uint8_t>(2 * ((n + 4) / 44) + 1 + n % 2)};
}

inline constexpr std::array<NozzleBit, kHP51645Nozzles> kHP51645NozzleTable = [] {
    std::array<NozzleBit, kHP51645Nozzles> table{};
    for (int n = 0; n < kHP51645Nozzles; ++n) table[n] = HP51645Nozzle(n);
    return table;
}();

}  // namespace print
