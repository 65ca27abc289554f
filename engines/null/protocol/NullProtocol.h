// The null scanner's protocol: four vendor requests and the bits of its status word. The null
// family is the smallest family the framework takes: a scanner that lists itself, reports its
// status, feeds a document from its feeder to its one pocket and tells each step once.
#pragma once

#include <cstdint>

namespace null_family {

// Vendor requests (bRequest).
// OUT, no data: stages the 512-byte serial-number block (its first four bytes the number,
// little-endian) on the bulk IN endpoint.
inline constexpr uint8_t kReadSerialNumber = 1;
// IN, 4 bytes: the status word.
inline constexpr uint8_t kStatus = 2;
// OUT, no data: feeds the next document of the feeder into the track as document wValue
// (1 or more), to the pocket.
inline constexpr uint8_t kFeed = 3;
// IN, 4 bytes: takes the oldest unread event of kind wIndex and answers its document (0: none).
inline constexpr uint8_t kEvent = 4;

// Event kinds (wIndex of kEvent).
inline constexpr uint16_t kEventFed = 0;
inline constexpr uint16_t kEventInPocket = 5;

// The serial number's endpoint and block.
inline constexpr uint8_t kSerialEndpoint = 0x81;
inline constexpr uint32_t kSerialBlockBytes = 512;

// Status word bits.
inline constexpr uint32_t kStatusIdle = 1u << 0;      // the track takes a feed command
inline constexpr uint32_t kStatusFeeder = 1u << 1;    // documents in the feeder
inline constexpr uint32_t kStatusFed = 1u << 2;       // a fed event unread
inline constexpr uint32_t kStatusInPocket = 1u << 3;  // an in-pocket event unread
inline constexpr uint32_t kStatusEmpty = 1u << 4;     // no document in the track
inline constexpr uint32_t kStatusError = 1u << 5;     // a jam, an open cover or a failed feed

}  // namespace null_family
