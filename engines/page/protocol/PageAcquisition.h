// The page scanner's numbered acquisition settings and their compensation table sets: the
// scanner keeps one working set per setting (1 to 10, one per pass entry) and one stored set per
// resolution, each four tables of two bytes a sensor pixel at its start, zeros after them.
#pragma once

#include <cstdint>

namespace page {

inline constexpr uint32_t kAcquisitionSettings = 10;

// A side's data (request 39, selectors 1 and 2) travels in whole blocks of 512 bytes; bit 15 of
// the selector marks a slice of a side the scanner is still taking.
inline constexpr uint32_t kImageBlockBytes = 512;
inline constexpr uint16_t kMoreDataBit = 0x8000;

inline constexpr uint32_t kCompensationSet600Bytes = 52272;
inline constexpr uint32_t kCompensationTable600Bytes = 10368;
inline constexpr uint32_t kCompensationSet300Bytes = 26400;
inline constexpr uint32_t kCompensationTable300Bytes = 5184;
inline constexpr uint32_t kCompensationTables = 4;

// The flags of a set's transfer: read (else write), the written set programmed into the flash,
// the 300-dpi set (else the 600-dpi one); the wValue of requests 98 and 99 keeps the flash and
// resolution bits. The low two bits name a composed set's kind and are only logged.
inline constexpr uint8_t kCompensationRead = 0x80;
inline constexpr uint8_t kCompensationFlash = 0x40;
inline constexpr uint8_t kCompensation300 = 0x20;
inline constexpr uint8_t kCompensationValueBits = 0x60;

}  // namespace page
