// The simulated Quirn scanner's status and photocell words against the bit numbers of the
// scanner's protocol, written out here rather than taken from the header the encoder and the
// engine share: a pair of bits swapped in the header or in the encoder fails a row.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "quirn/sim/TrackStatusBits.h"

namespace sim {
namespace {

TEST(QuirnTrackStatusBits, EachTrackConditionSetsItsOwnStatusBit) {
    const struct {
        const char* what;
        std::function<void(TrackStatus&)> set;
        unsigned bit;
    } rows[] = {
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
    };
    EXPECT_EQ(EncodeTrackStatus(TrackStatus{}), 0u);
    for (const auto& row : rows) {
        TrackStatus status;
        row.set(status);
        EXPECT_EQ(EncodeTrackStatus(status), 1u << row.bit) << row.what;
    }
}

TEST(QuirnTrackStatusBits, EachPhotocellSetsItsOwnBit) {
    const struct {
        const char* what;
        std::function<void(TrackPhotocells&)> set;
        unsigned bit;
    } rows[] = {
        {"cheque feeder", [](TrackPhotocells& c) { c.chequeFeeder = true; }, 2},
        {"track entry", [](TrackPhotocells& c) { c.entry = true; }, 4},
        {"track middle", [](TrackPhotocells& c) { c.middle = true; }, 5},
        {"track exit", [](TrackPhotocells& c) { c.exit = true; }, 6},
        {"card feeder", [](TrackPhotocells& c) { c.cardFeeder = true; }, 7},
    };
    EXPECT_EQ(EncodeTrackPhotocells(TrackPhotocells{}), 0u);
    for (const auto& row : rows) {
        TrackPhotocells cells;
        row.set(cells);
        EXPECT_EQ(EncodeTrackPhotocells(cells), 1u << row.bit) << row.what;
    }
}

}  // namespace
}  // namespace sim
