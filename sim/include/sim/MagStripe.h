// Magnetic-stripe cards as a scanner's card reader records them: the three ISO 7811 tracks of a
// swiped card, bit by bit, swiped either way, with damage on demand.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace sim {

struct StripeTrack {
    enum class Damage {
        None,
        FlippedBit,       // one data bit of a character turned over: its parity fails
        WrongLrc,         // a valid character in the check's place, but not the check
        NoStartSentinel,  // the data begin without their sentinel
    };
    std::string text;  // between the sentinels; empty: nothing recorded
    Damage damage = Damage::None;
    uint32_t damagedCharacter = 1;  // FlippedBit: which character, 0 the start sentinel
};

struct StripeCard {
    std::array<StripeTrack, 3> tracks;
    bool reversed = false;       // swiped the other way: each track's bits in reverse order
    uint32_t recordBytes = 512;  // the reader's record: 2 header bytes, then 88 per track
};

// The reader's record of the card. Track 1 takes the characters 0x20 to 0x5F (7 bits with
// parity), tracks 2 and 3 the characters 0x30 to 0x3F (5 bits); others are left out.
SORVEL_EXPORT std::vector<uint8_t> RecordStripe(const StripeCard& card);

}  // namespace sim
