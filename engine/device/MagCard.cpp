// Magnetic-stripe track decoding, track by track from the layout table.
#include "device/MagCard.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Where a track lies in the reader's record and how its characters are written. Within a byte
// the first bit read from the stripe is the most significant; a character's data bits come
// least significant first, then its odd-parity bit.
struct TrackLayout {
    uint32_t firstByte;
    uint32_t bitsPerCharacter;  // data bits and the parity bit
    uint32_t maxCharacters;     // with the start sentinel
    uint8_t startCode;
    uint8_t endCode;
    char offset;              // character = code + offset
    uint8_t forwardPattern;   // the start sentinel's bits as read forward
    uint8_t reversedPattern;  // ... and as they end a record read backwards
    uint32_t textOffset;      // where the track's text lies among the decoder's texts
};

constexpr uint32_t kTrackBytes = 88;
constexpr int kTrackBits = kTrackBytes * 8;
// The bits of an end sentinel right after a start sentinel: a track with nothing on it.
constexpr uint32_t kEmptyTrackPattern = 0x1F;

constexpr TrackLayout kTracks[3] = {
    {2, 7, 79, 5, 31, 0x20, 0x51, 0x45, 0},
    {90, 5, 40, 11, 15, 0x30, 0x1A, 0x0B, 80},
    {178, 5, 107, 11, 15, 0x30, 0x1A, 0x0B, 121},
};

// The bits of one track, read forward or backward one character at a time.
class TrackBits {
public:
    TrackBits(const uint8_t* track, const TrackLayout& layout) : track_(track), layout_(layout) {}

    int Bit(int index) const { return track_[index / 8] >> (7 - index % 8) & 1; }

    // The first `count` bits from `index` on as a number, the first bit the most significant.
    uint32_t Pattern(int index, uint32_t count) const {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i)
            value = value << 1 | static_cast<uint32_t>(Bit(index + static_cast<int>(i)));
        return value;
    }

    // Whether a whole character lies at `position` in the reading direction.
    bool HasCharacter(int position, int step) const {
        const int last = position + step * static_cast<int>(layout_.bitsPerCharacter - 1);
        return position >= 0 && position < kTrackBits && last >= 0 && last < kTrackBits;
    }

    // The character at `position` read in direction `step`: its data bits, and whether its
    // parity holds.
    uint32_t Character(int position, int step, bool* parityOk) const {
        const uint32_t dataBits = layout_.bitsPerCharacter - 1;
        uint32_t code = 0;
        int ones = 0;
        for (uint32_t i = 0; i <= dataBits; ++i) {
            const int bit = Bit(position + step * static_cast<int>(i));
            ones += bit;
            if (i < dataBits) code |= static_cast<uint32_t>(bit) << i;
        }
        *parityOk = ones % 2 == 1;
        return code;
    }

private:
    const uint8_t* track_;
    const TrackLayout& layout_;
};

// The bit where a record read backwards begins: the start sentinel's first data bit, found
// after the trailing zeros of the last byte that holds anything; -1 when it is not there.
int FindReversedStartSentinel(const uint8_t* track, const TrackLayout& layout) {
    if (track[0] == 0) return -1;
    uint32_t last = kTrackBytes - 1;
    while (last > 0 && track[last] == 0) --last;
    const uint32_t word = (last > 0 ? track[last - 1] << 8 : 0) | track[last];
    const uint32_t mask = (1u << layout.bitsPerCharacter) - 1;
    for (uint32_t shift = 0; shift < 16 - layout.bitsPerCharacter; ++shift) {
        if ((word >> shift & mask) == layout.reversedPattern) return static_cast<int>(last * 8 + 7 - shift);
        if (word >> shift & 1) break;
    }
    return -1;
}

// Decodes from the start sentinel at `start` in direction `step` into `text` (room for the
// layout's characters and a terminator).
int DecodeFrom(const TrackBits& bits, const TrackLayout& layout, int start, int step, char* text) {
    const int width = static_cast<int>(layout.bitsPerCharacter);
    const uint32_t dataMask = (1u << (layout.bitsPerCharacter - 1)) - 1;
    uint32_t stored = 0;
    text[stored++] = static_cast<char>(layout.startCode + layout.offset);
    uint32_t lrc = layout.startCode;
    bool endStored = false;
    for (int position = start + step * width;; position += step * width) {
        if (!endStored && stored >= layout.maxCharacters) return CMagCard::kDecoded;
        if (!bits.HasCharacter(position, step)) return CMagCard::kDecoded;
        bool parityOk = false;
        const uint32_t code = bits.Character(position, step, &parityOk);
        if (!parityOk) return CMagCard::kParityError;
        if (endStored) return (code & dataMask) == lrc ? CMagCard::kDecoded : CMagCard::kLrcError;
        text[stored++] = static_cast<char>(code + layout.offset);
        lrc ^= code;
        endStored = code == layout.endCode;
    }
}

}  // namespace

void CMagCard::Clear() {
    raw_.fill(0);
    tracks_.fill(0);
    text_.fill(0);
}

int CMagCard::SetRawData(const uint8_t* data, uint32_t length) {
    Clear();
    if (!data) return kMissingBuffer;
    if (length < kMinRawBytes || length > kMaxRawBytes) return kBadLength;
    std::memcpy(raw_.data(), data, length);
    return DecodeTracks();
}

int CMagCard::GetText(char* buffer, uint32_t size) const {
    const size_t length = std::strlen(text_.data());
    if (!buffer || size < length + 1) return kBufferTooSmall;
    std::memcpy(buffer, text_.data(), length + 1);
    return kDecoded;
}

const char* CMagCard::TrackText(int track) const {
    return track >= 1 && track <= 3 ? tracks_.data() + kTracks[track - 1].textOffset : "";
}

int CMagCard::DecodeTracks() {
    for (int track = 1; track <= 3; ++track)
        if (const int result = DecodeTrack(track); result != kDecoded) return result;
    const std::string joined = std::string(TrackText(1)) + TrackText(2) + TrackText(3);
    std::memcpy(text_.data(), joined.c_str(), std::min(joined.size(), text_.size() - 1));
    return kDecoded;
}

int CMagCard::DecodeTrack(int track) {
    const TrackLayout& layout = kTracks[track - 1];
    const uint8_t* bytes = raw_.data() + layout.firstByte;
    char* text = tracks_.data() + layout.textOffset;
    if (std::all_of(bytes, bytes + kTrackBytes, [](uint8_t b) { return b == 0; })) return kDecoded;
    const TrackBits bits(bytes, layout);
    const uint32_t width = layout.bitsPerCharacter;
    if (bits.Pattern(0, width) == layout.forwardPattern &&
        bits.Pattern(static_cast<int>(width), width) != kEmptyTrackPattern)
        return DecodeFrom(bits, layout, 0, 1, text);
    const int reversed = FindReversedStartSentinel(bytes, layout);
    if (reversed >= 0) return DecodeFrom(bits, layout, reversed, -1, text);
    return kNoStartSentinel;
}
