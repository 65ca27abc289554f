// The compensation-table set built from the scanner's compensation data for two sides' modes.
#include <gmock/gmock.h>

#include <vector>

#include "calibration/CompensationSet.h"

namespace calibration {
namespace {

// Compensation data whose every table is filled with its own number (1 to 24: the 300-dpi set,
// then the 600-dpi set), the block with 0xAB.
std::vector<uint8_t> NumberedData() {
    std::vector<uint8_t> data(kCompensationDataBytes, 0);
    for (uint32_t t = 0; t < 12; ++t) {
        std::fill_n(data.begin() + kCompensationTableBytes * t, kCompensationTableBytes, uint8_t(1 + t));
        std::fill_n(data.begin() + kCompensation600Offset + kCompensationTableBytes * t, kCompensationTableBytes,
                    uint8_t(13 + t));
    }
    std::fill_n(data.begin() + kCompensationBlockOffset, kCompensationBlockBytes, uint8_t(0xAB));
    return data;
}

// The table number each of the eight slots holds (0: none), checking that it fills its first
// 1280 bytes and nothing after them.
std::vector<int> SlotTables(const CompensationSet& set) {
    std::vector<int> tables;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const uint8_t* at = set.bytes.data() + kCompensationSlotBytes * slot;
        for (uint32_t i = 0; i < kCompensationTableBytes; ++i) EXPECT_EQ(at[i], at[0]) << "slot " << slot;
        for (uint32_t i = kCompensationTableBytes; i < kCompensationSlotBytes; ++i)
            EXPECT_EQ(at[i], 0) << "slot " << slot;
        tables.push_back(at[0]);
    }
    return tables;
}

// Channel c's table t' is number 6c + t' + 1 (t' 0 base, 1 white, 2 red, 3 green, 4 blue,
// 5 infrared); the front sits on channel 1, the rear on channel 0.
TEST(CompensationSet, PassTablesFollowEachSidesModeOnItsChannel) {
    struct Case {
        const char* what;
        uint32_t frontMode, rearMode, dpi;
        uint8_t frontCode, rearCode;
        std::vector<int> slots;  // channel 0 base and passes, then channel 1
    } cases[] = {
        {"red dropout front, white and infrared rear", 3, 8, 300, 2, 4, {1, 2, 6, 6, 7, 9, 8, 9}},
        {"grey both", 1, 0, 300, 0, 0, {1, 2, 2, 2, 7, 8, 8, 8}},
        {"colour front, infrared rear", 2, 7, 300, 1, 0, {1, 6, 6, 6, 7, 9, 10, 11}},
        {"green and blue dropouts", 4, 5, 300, 2, 2, {1, 5, 2, 5, 7, 10, 8, 10}},
        {"true colour front, infrared dropout rear", 6, 9, 300, 3, 2, {1, 6, 2, 6, 7, 9, 10, 11}},
        {"the 600-dpi set", 1, 1, 600, 0, 0, {13, 14, 14, 14, 19, 20, 20, 20}},
        {"front mode 10 leaves the front slots zero", 10, 1, 300, 0, 0, {1, 2, 2, 2, 0, 0, 0, 0}},
        {"rear mode 12 leaves the rear slots zero", 1, 12, 300, 0, 0, {0, 0, 0, 0, 7, 8, 8, 8}},
    };
    const std::vector<uint8_t> data = NumberedData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CompensationSet set = BuildCompensationSet(data, {c.frontMode, 1, c.dpi}, {c.rearMode, 0, c.dpi});
        EXPECT_EQ(set.frontCode, c.frontCode);
        EXPECT_EQ(set.rearCode, c.rearCode);
        EXPECT_EQ(SlotTables(set), c.slots);
        for (uint32_t i = 0; i < kCompensationBlockBytes; ++i) ASSERT_EQ(set.bytes[kSetBlockOffset + i], 0xAB);
        for (uint32_t i = kSetBlockOffset + kCompensationBlockBytes; i < kCompensationSetBytes; ++i)
            ASSERT_EQ(set.bytes[i], 0);
    }
}

TEST(CompensationSet, FlatSetCarriesOnlyTheBlockAndShortDataGivesZeros) {
    const CompensationSet flat = FlatCompensationSet(NumberedData());
    EXPECT_EQ(std::count(flat.bytes.begin(), flat.bytes.end(), 0xAB), int(kCompensationBlockBytes));
    EXPECT_EQ(flat.bytes[kSetBlockOffset], 0xAB);
    const std::vector<uint8_t> shortData(kCompensationDataBytes - 1, 7);
    const CompensationSet none = BuildCompensationSet(shortData, {1, 1, 300}, {1, 0, 300});
    EXPECT_EQ(std::count(none.bytes.begin(), none.bytes.end(), 0), int(kCompensationSetBytes));
}

}  // namespace
}  // namespace calibration
