// Virtual-memory blocks: zero-filled, released once.
#include <gtest/gtest.h>

#include "platform/virtual_memory.h"

namespace {

TEST(VirtualMemory, BlocksAreZeroedAndReleasedOnlyOnce) {
    auto* block = static_cast<unsigned char*>(VirtualAlloc(nullptr, 10000, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(block[i], 0);
    block[9999] = 1;
    EXPECT_FALSE(VirtualFree(block + 16, 0, MEM_RELEASE)) << "not the start of a block";
    EXPECT_FALSE(VirtualFree(block, 10000, MEM_RELEASE)) << "release takes size 0";
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE)) << "already released";
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

}  // namespace
