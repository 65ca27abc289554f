// The image-quality block of a document: result and value reads stay inside its slots.
#include <gtest/gtest.h>

#include <cstdint>

#include "device/IqaBlock.h"

namespace sorvel::test {
namespace {

struct IqaReadRow {
    bool values;
    uint32_t slot;
    uint32_t test;
    bool inside;
    int32_t expected;
};

TEST(IqaBlock, ReadsStayInsideTheBlock) {
    IqaBlock block;
    block.slots[0].results[0] = 2;
    block.slots[3].results[IqaBlock::kTests - 1] = 1;
    block.slots[1].values[0] = 300;
    block.slots[2].values[IqaBlock::kValues - 1] = 4096;
    const IqaReadRow rows[] = {
        {false, 0, 1, true, 2},
        {false, 3, IqaBlock::kTests, true, 1},
        {false, 0, 0, false, -1},
        {false, 0, IqaBlock::kTests + 1, false, -1},
        {false, IqaBlock::kSlots, 1, false, -1},
        {true, 1, 0, true, 300},
        {true, 2, IqaBlock::kValues - 1, true, 4096},
        {true, 2, IqaBlock::kValues, false, -1},
        {true, IqaBlock::kSlots, 0, false, -1},
        {true, 0xFFFFFFFF, 0xFFFFFFFF, false, -1},
    };
    for (const IqaReadRow& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.values ? "value " : "result ") << row.slot << "/" << row.test);
        int32_t out = -1;
        const bool inside = row.values ? block.Value(row.slot, row.test, &out) : block.Result(row.slot, row.test, &out);
        EXPECT_EQ(inside, row.inside);
        EXPECT_EQ(out, row.expected);
    }
}

}  // namespace
}  // namespace sorvel::test
