// Magnetic-stripe records: each track's characters with their odd parity, the start and end
// sentinels and the longitudinal redundancy check, written bit by bit into the track's bytes.
#include "sim/MagStripe.h"

#include <algorithm>

namespace sim {

namespace {

struct TrackFormat {
    uint32_t firstByte;
    uint32_t dataBits;
    uint8_t first;  // the character of code 0
    uint8_t last;
    uint8_t startCode;
    uint8_t endCode;
};

constexpr TrackFormat kFormats[3] = {
    {2, 6, 0x20, 0x5F, 5, 31},
    {90, 4, 0x30, 0x3F, 11, 15},
    {178, 4, 0x30, 0x3F, 11, 15},
};
constexpr uint32_t kTrackBits = 88 * 8;

// A character's bits in recording order: data bits least significant first, then the parity
// bit that makes the count of ones odd.
void AppendCharacter(std::vector<int>& bits, uint32_t code, uint32_t dataBits) {
    int ones = 0;
    for (uint32_t i = 0; i < dataBits; ++i) {
        const int bit = static_cast<int>(code >> i & 1);
        ones += bit;
        bits.push_back(bit);
    }
    bits.push_back(ones % 2 == 0 ? 1 : 0);
}

std::vector<int> TrackBits(const StripeTrack& track, const TrackFormat& format) {
    std::vector<uint32_t> codes;
    if (track.damage != StripeTrack::Damage::NoStartSentinel) codes.push_back(format.startCode);
    for (const char c : track.text) {
        const auto u = static_cast<uint8_t>(c);
        if (u >= format.first && u <= format.last) codes.push_back(u - format.first);
    }
    codes.push_back(format.endCode);
    uint32_t lrc = 0;
    for (uint32_t code : codes) lrc ^= code;
    if (track.damage == StripeTrack::Damage::WrongLrc) lrc ^= 1;
    codes.push_back(lrc);
    const uint32_t width = format.dataBits + 1;
    std::vector<int> bits;
    for (uint32_t code : codes) AppendCharacter(bits, code, format.dataBits);
    if (track.damage == StripeTrack::Damage::FlippedBit && track.damagedCharacter < codes.size())
        bits[track.damagedCharacter * width] ^= 1;
    bits.resize(std::min<size_t>(bits.size(), kTrackBits));
    return bits;
}

}  // namespace

std::vector<uint8_t> RecordStripe(const StripeCard& card) {
    std::vector<uint8_t> record(std::max<uint32_t>(card.recordBytes, 266), 0);
    record[0] = 0x02;  // a card record
    for (size_t t = 0; t < 3; ++t) {
        const StripeTrack& track = card.tracks[t];
        if (track.text.empty() && track.damage == StripeTrack::Damage::None) continue;
        record[1] |= static_cast<uint8_t>(1u << t);
        std::vector<int> bits = TrackBits(track, kFormats[t]);
        if (card.reversed) std::reverse(bits.begin(), bits.end());
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) record[kFormats[t].firstByte + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    record.resize(card.recordBytes);
    return record;
}

}  // namespace sim
