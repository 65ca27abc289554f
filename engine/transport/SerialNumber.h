// The text form of a scanner's serial number: 9 decimal digits with leading zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr size_t kSerialTextSize = 12;  // 11 significant characters and the terminator

// Writes `number` as "%09u"; false for a null buffer or one smaller than 11 bytes.
inline bool FormatSerialNumber(char* text, size_t size, uint32_t number) {
    if (!text || size < 11) return false;
    std::snprintf(text, size, "%09u", number);
    return true;
}
