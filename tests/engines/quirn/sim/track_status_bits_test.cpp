// The simulated Quirn scanner's status and photocell words against the bit numbers of the
// scanner's protocol, written out here rather than taken from the header the encoder and the
// engine share: a pair of bits swapped in the header or in the encoder fails a row.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "quirn/sim/TrackStatusBits.h"

namespace sim {
namespace {

// Each row sets one condition of an empty word; its encoding is that bit alone.
template <typename Word>
struct BitRow {
    const char* what;
    std::function<void(Word&)> set;
    unsigned bit;
};

template <typename Word>
void ExpectOwnBits(const std::vector<BitRow<Word>>& rows, uint32_t (*encode)(const Word&)) {
    EXPECT_EQ(encode(Word{}), 0u);
    for (const BitRow<Word>& row : rows) {
        Word word;
        row.set(word);
        EXPECT_EQ(encode(word), 1u << row.bit) << row.what;
    }
}

TEST(QuirnTrackStatusBits, EachTrackConditionSetsItsOwnStatusBit) {
    ExpectOwnBits<TrackStatus>(
        {
            {"cheque feeder", [](TrackStatus& s) { s.chequeFeeder = true; }, 3},
            {"card feeder", [](TrackStatus& s) { s.cardFeeder = true; }, 4},
            {"fed", [](TrackStatus& s) { s.announced[0] = true; }, 5},
            {"acquiring", [](TrackStatus& s) { s.acquiring = true; }, 6},
            {"magnetic signal", [](TrackStatus& s) { s.announced[2] = true; }, 7},
            {"front image", [](TrackStatus& s) { s.announced[3] = true; }, 8},
            {"rear image", [](TrackStatus& s) { s.announced[4] = true; }, 9},
            {"length", [](TrackStatus& s) { s.announced[1] = true; }, 10},
            {"cover open", [](TrackStatus& s) { s.coverOpen = true; }, 11},
            {"sorter error", [](TrackStatus& s) { s.sorterError = true; }, 12},
            {"paused", [](TrackStatus& s) { s.paused = true; }, 14},
            {"in pocket", [](TrackStatus& s) { s.announced[5] = true; }, 15},
            {"feeding error", [](TrackStatus& s) { s.feedingError = true; }, 16},
            {"pocket full", [](TrackStatus& s) { s.pocketFull = true; }, 18},
        },
        EncodeTrackStatus);
}

TEST(QuirnTrackStatusBits, EachPhotocellSetsItsOwnBit) {
    ExpectOwnBits<TrackPhotocells>(
        {
            {"cheque feeder", [](TrackPhotocells& c) { c.chequeFeeder = true; }, 2},
            {"track entry", [](TrackPhotocells& c) { c.entry = true; }, 4},
            {"track middle", [](TrackPhotocells& c) { c.middle = true; }, 5},
            {"track exit", [](TrackPhotocells& c) { c.exit = true; }, 6},
            {"card feeder", [](TrackPhotocells& c) { c.cardFeeder = true; }, 7},
        },
        EncodeTrackPhotocells);
}

}  // namespace
}  // namespace sim
