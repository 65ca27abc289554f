// The Halvo scanner's 24-bit status word (request 34, 3 bytes, little-endian) and its
// photocell byte (request 35).
#pragma once

#include <cstdint>

namespace halvo {

enum StatusBit : uint32_t {
    kStatusIdle = 1u << 2,  // feeder idle, ready to feed
    kStatusDocumentInFeeder = 1u << 3,
    kStatusTraced = 1u << 4,  // traced; it also keeps the track from being freed
    kStatusAcquiring = 1u << 5,
    kStatusMicrReady = 1u << 6,
    kStatusFrontReady = 1u << 7,
    kStatusRearReady = 1u << 8,
    kStatusJam = 1u << 9,
    kStatusInPocket = 1u << 10,
    kStatusFed = 1u << 11,
    kStatusCover = 1u << 12,
    kStatusSorterError = 1u << 13,
    kStatusLengthReady = 1u << 14,
    kStatusPaused = 1u << 15,
    kStatusCardAcquiring = 1u << 16,
    kStatusCardFed = 1u << 17,
    kStatusCardReturned = 1u << 18,  // only traced
    kStatusFrankingTimeout = 1u << 19,
    kStatusFrankingDetected = 1u << 20,
    kStatusSecondJam = 1u << 21,
    kStatusCardInFeeder = 1u << 22,
};

// The track cannot be freed while any of these is set: 0x201218.
inline constexpr uint32_t kStatusTrackBusy =
    kStatusDocumentInFeeder | kStatusTraced | kStatusJam | kStatusCover | kStatusSecondJam;

inline constexpr uint8_t kPhotocellFeeder = 1u << 1;  // a document in the feeder
inline constexpr uint8_t kPhotocellTrack = 0x1C;      // the three track sensors

}  // namespace halvo
