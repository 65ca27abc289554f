// The bits of the page scanner's 32-bit status word (request 34, 4 bytes, little-endian) beyond
// those of the Halvo branch's 24 (halvo/protocol/StatusBits.h), which it shares.
#pragma once

#include <cstdint>

#include "halvo/protocol/StatusBits.h"

namespace page {

// The length of the page scanner's status word.
inline constexpr uint32_t kStatusBytes = 4;

// The photocell word (request 35, 2 bytes, little-endian): bit 1 a document in the feeder, bits
// 3 and 4 the page scanner's track. The Tavik scanner's sensor after its image sensors shows at
// bit 8, which its track test counts as well.
inline constexpr uint32_t kPhotocellBytes = 2;
inline constexpr uint16_t kPhotocellTrack = 0x18;
inline constexpr uint16_t kPhotocellTavikExit = 1u << 8;

enum StatusBit : uint32_t {
    kStatusPage = 1u << 24,       // the fed document is a page
    kStatusCartridge = 1u << 25,  // an ink-jet cartridge is in
    kStatusAdf = 1u << 26,        // the automatic document feeder is fitted
    // The branch's bits that the page scanner's own steps read.
    kStatusIdle = halvo::kStatusIdle,
    kStatusDocumentInFeeder = halvo::kStatusDocumentInFeeder,
};

}  // namespace page
