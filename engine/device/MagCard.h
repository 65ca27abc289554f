// The decoder of a magnetic-stripe card reader's raw record into the texts of the card's three
// tracks, forward or for a card swiped the other way, with their character parity and
// longitudinal redundancy checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CMagCard {
public:
    enum Result : int {
        kDecoded = 0,        // an empty track counts as decoded
        kMissingBuffer = 1,  // no data, or no text to copy
        kParityError = 2,
        kLrcError = 3,
        kNoStartSentinel = 4,  // in neither direction
        kBadLength = 5,        // raw length outside kMinRawBytes..kMaxRawBytes
        kBufferTooSmall = 6,
    };
    static constexpr uint32_t kMinRawBytes = 266;
    static constexpr uint32_t kMaxRawBytes = 512;

    CMagCard() = default;
    virtual ~CMagCard() = default;
    CMagCard(const CMagCard&) = delete;
    CMagCard& operator=(const CMagCard&) = delete;

    // Clears everything, copies the record and decodes its tracks: the first track that fails
    // gives the result, and the joined text is kept only when all three decoded.
    int SetRawData(const uint8_t* data, uint32_t length);
    // Copies the joined text with its terminator.
    int GetText(char* buffer, uint32_t size) const;
    void Clear();
    // The text of track 1, 2 or 3 as far as it was decoded ("" for any other number).
    const char* TrackText(int track) const;

private:
    int DecodeTracks();
    int DecodeTrack(int track);

    std::array<uint8_t, kMaxRawBytes> raw_{};
    // The texts of tracks 1, 2 and 3 one after the other, each with room for its terminator.
    std::array<char, 80 + 41 + 108> tracks_{};
    std::array<char, 229> text_{};  // the three joined
};
