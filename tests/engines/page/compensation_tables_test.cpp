// The working compensation set of each colour mode: which of the stored set's four tables goes
// into each of its four slots, and the zeros everywhere else.
#include <gtest/gtest.h>

#include <vector>

#include "page/device/PageCompensationTables.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kTable = 4;  // bytes of one table of the fixture

// A stored set whose table t holds the bytes 10t+1 to 10t+4, with unused bytes after them.
std::vector<uint8_t> Stored() {
    std::vector<uint8_t> set(4 * kTable + 6, 0xEE);
    for (uint32_t t = 0; t < 4; ++t)
        for (uint32_t i = 0; i < kTable; ++i) set[t * kTable + i] = static_cast<uint8_t>(10 * t + i + 1);
    return set;
}

TEST(PageCompensationSets, EachColourModePlacesItsTables) {
    struct Case {
        uint32_t colourMode;
        int slots[4];  // the stored table of each slot; -1 zeros
        uint8_t kind;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}, 0},     {1, {0, 0, 0, 0}, 0},     {2, {1, 0, 1, 2}, 1},  {3, {0, 1, 0, 1}, 2},
        {4, {0, 2, 0, 2}, 2},     {5, {0, 3, 0, 3}, 2},     {6, {3, 1, 2, -1}, 3}, {7, {3, 3, 3, 3}, 0},
        {9, {-1, -1, -1, -1}, 0}, {8, {-1, -1, -1, -1}, 0},
    };
    const std::vector<uint8_t> stored = Stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colourMode);
        std::vector<uint8_t> composed(stored.size(), 0x55);
        EXPECT_EQ(page::ComposeCompensationSet(c.colourMode, stored, kTable, composed), c.kind);
        std::vector<uint8_t> want(stored.size(), 0);
        for (uint32_t slot = 0; slot < 4; ++slot)
            for (uint32_t i = 0; i < kTable && c.slots[slot] >= 0; ++i)
                want[slot * kTable + i] = static_cast<uint8_t>(10 * c.slots[slot] + i + 1);
        EXPECT_EQ(composed, want);
    }
}

// A stored set too short for its four tables gives an all-zero set rather than a read past it.
TEST(PageCompensationSets, AShortStoredSetGivesZeros) {
    const std::vector<uint8_t> stored(3 * kTable, 7);
    std::vector<uint8_t> composed(4 * kTable, 0x55);
    page::ComposeCompensationSet(2, stored, kTable, composed);
    EXPECT_EQ(composed, std::vector<uint8_t>(4 * kTable, 0));
}

}  // namespace
}  // namespace sorvel::test
