// Item addressing of the SNMP record, for records we build and records from outside.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/SnmpData.h"

namespace {

// Clearing gives every item size 0 and type 0, so a test sets only the items it needs. The count
// is stored unchecked, which lets a test pass one larger than the arrays.
SnmpData Cleared(uint32_t count) {
    SnmpData record;
    std::memset(&record, 0, sizeof record);
    record.itemCount = count;
    return record;
}

TEST(SnmpData, ItemsArePackedInOrder) {
    SnmpData record = Cleared(4);
    EXPECT_EQ(record.GetItemAddress(0), record.itemData);
    record.SetItemInteger(0, -5);
    const char text[63] = "device";
    record.SetItemData(1, text, sizeof text, SnmpData::kText);
    record.SetItemUnsigned(2, 0xDEADBEEF);
    // Offsets are the sum of the sizes in front: 4 for the integer, 63 for the text and 4 for the
    // unsigned give 71.
    EXPECT_EQ(record.GetItemAddress(3), record.itemData + 71);
    // Item 3 was never set and has size 0, so item 4 starts at the same byte.
    EXPECT_EQ(record.GetItemAddress(4), record.itemData + 71) << "count 4: the place of the next item";
    EXPECT_EQ(record.GetItemAddress(5), nullptr);
    int32_t first;
    std::memcpy(&first, record.itemData, 4);
    EXPECT_EQ(first, -5);
    EXPECT_EQ(std::memcmp(record.itemData + 4, "device", 7), 0);
    EXPECT_EQ(record.itemTypes[2], SnmpData::kUnsigned);
    EXPECT_EQ(record.itemSizes[1], 63u);
}

TEST(SnmpData, AnItemIsStoredWhenItEndsWithinTheDataArea) {
    struct Case {
        uint32_t before;  // bytes of items in front of it
        uint32_t size;
        bool stored;
    } cases[] = {{700, 254, true}, {800, 254, false},       {1022, 1, true}, {1023, 1, true},
                 {1024, 1, false}, {1024 - 254, 254, true}, {0, 1024, true}, {1, 1024, false}};
    for (const Case& c : cases) {
        SnmpData record = Cleared(2);
        // Only the size of item 0 matters here: it moves the start of item 1 to `before` without
        // any data being written.
        record.itemSizes[0] = c.before;
        const std::vector<uint8_t> bytes(c.size, 0xAB);
        record.SetItemData(1, bytes.data(), c.size, SnmpData::kText);
        EXPECT_EQ(record.itemSizes[1], c.size) << "size recorded either way";
        EXPECT_EQ(record.itemTypes[1], SnmpData::kText);
        // The bound is tested first because a `before` of 1024 would index past the array. The
        // area was zeroed, so 0xAB can only come from the store.
        const bool stored = c.before < SnmpData::kDataSize && record.itemData[c.before] == 0xAB;
        EXPECT_EQ(stored, c.stored) << c.before << " + " << c.size;
    }
}

TEST(SnmpData, ItemNumbersBeyondTheArraysAreRefused) {
    // With a count of 150, index 150 is still the place of the next item, so only the array bound
    // can refuse it.
    SnmpData record = Cleared(150);
    const uint32_t before = record.itemSizes[149];
    record.SetItemUnsigned(150, 7);
    record.SetItemText(150, "x");
    record.SetItemUnsigned(0xFFFFFFFFu, 7);
    EXPECT_EQ(record.itemSizes[149], before);
    EXPECT_EQ(record.itemTypes[149], 0);
}

TEST(SnmpData, TextItemsAreCutToTheirSizeAndToTheDataArea) {
    struct Case {
        const char* text;
        // 0 lets the size follow the text, without its terminator; otherwise this is the size
        // wanted, cut to the room left: 254 at offset 1000 becomes 24.
        uint32_t fixed;
        uint32_t before;  // bytes of items in front of it
        uint32_t size;    // the item's size
        const char* stored;
    } cases[] = {
        {"SorvelAPI", 0, 0, 9, "SorvelAPI"},
        {"SorvelAPI", 63, 0, 63, "SorvelAPI"},
        {"SorvelAPI", 6, 0, 6, "Sorvel"},
        {nullptr, 0, 0, 0, ""},
        {nullptr, 14, 0, 14, ""},
        {"abcdef", 0, 1020, 4, "abcd"},
        {"abcdef", 254, 1000, 24, "abcdef"},
        {"", 0, 1024, 0, ""},
    };
    for (const Case& c : cases) {
        SnmpData record = Cleared(2);
        // A nonzero fill shows that the padding zeros are really written.
        std::memset(record.itemData, 0xEE, sizeof record.itemData);
        record.itemSizes[0] = c.before;
        record.SetItemText(1, c.text, c.fixed);
        EXPECT_EQ(record.itemSizes[1], c.size) << c.before << " " << c.fixed;
        EXPECT_EQ(record.itemTypes[1], SnmpData::kText);
        const std::string item(reinterpret_cast<const char*>(record.itemData + c.before), c.size);
        std::string expected(c.stored);
        expected.resize(c.size, '\0');
        EXPECT_EQ(item, expected) << "cut and padded with zeros";
    }
}

TEST(SnmpData, SizesFromOutsideThatOverrunTheDataAreaGiveNoAddress) {
    SnmpData record = Cleared(3);
    record.itemSizes[0] = 0xFFFFFFF0u;
    // 0xFFFFFFF0 + 0x20 would wrap to 0x10, an offset that looks valid.
    record.itemSizes[1] = 0x20;  // would wrap around in 32-bit arithmetic
    EXPECT_EQ(record.GetItemAddress(2), nullptr);
    // The count claims more items than the 150 sizes held: address 150 needs just those, 151 would
    // need one more.
    record = Cleared(500);
    EXPECT_EQ(record.GetItemAddress(151), nullptr);
    EXPECT_NE(record.GetItemAddress(150), nullptr);
}

}  // namespace
