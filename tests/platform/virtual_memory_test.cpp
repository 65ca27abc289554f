// Virtual-memory blocks: zero-filled, released once.
#include <gtest/gtest.h>

#include <cstring>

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

namespace {

TEST(VirtualMemory, ReservedRangesAreCommittedAndDecommittedInPlace) {
    const size_t size = 1 << 20;
    auto* range = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(VirtualAlloc(range, size, MEM_COMMIT, PAGE_READWRITE), range);
    range[0] = 7;
    range[size - 1] = 9;
    EXPECT_TRUE(VirtualFree(range, size, MEM_DECOMMIT));
    EXPECT_EQ(VirtualAlloc(range, size, MEM_COMMIT, PAGE_READWRITE), range);
    EXPECT_EQ(range[0], 0) << "decommitted pages come back zeroed";
    EXPECT_EQ(range[size - 1], 0);
    EXPECT_EQ(VirtualAlloc(range + size - 10, 100, MEM_COMMIT, PAGE_READWRITE), nullptr) << "runs past the range";
    EXPECT_FALSE(VirtualFree(range + 4096, 0, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(range, 0, MEM_RELEASE));
    EXPECT_EQ(VirtualAlloc(range, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr) << "released";

    auto* odd = static_cast<unsigned char*>(VirtualAlloc(nullptr, 5000, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(VirtualAlloc(odd, 100, MEM_COMMIT, PAGE_READWRITE), odd) << "a range covers whole pages";
    EXPECT_EQ(VirtualAlloc(odd, 5000, MEM_COMMIT, PAGE_READWRITE), odd);
    EXPECT_TRUE(VirtualFree(odd, 0, MEM_RELEASE));
}

}  // namespace

namespace {

// A released range may be given again to the next request of its size: whatever its last owner
// wrote, it reads as fresh memory, and until it is given again it cannot be touched.
TEST(VirtualMemory, ARangeGivenAgainReadsAsFreshMemory) {
    const size_t size = 300000;
    for (DWORD type : {DWORD{MEM_COMMIT}, DWORD{MEM_RESERVE}}) {
        SCOPED_TRACE(type == MEM_COMMIT ? "committed" : "reserved");
        auto* first = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, type, PAGE_READWRITE));
        ASSERT_NE(first, nullptr);
        if (type == MEM_RESERVE) {
            ASSERT_EQ(VirtualAlloc(first, size / 2, MEM_COMMIT, PAGE_READWRITE), first);
        }
        std::memset(first, 0xA5, type == MEM_COMMIT ? size : size / 2);
        ASSERT_TRUE(VirtualFree(first, 0, MEM_RELEASE));
        EXPECT_DEATH(first[0] = 1, "") << "a released range keeps no access";

        auto* again = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, type, PAGE_READWRITE));
        ASSERT_NE(again, nullptr);
        if (type == MEM_RESERVE) {
            ASSERT_EQ(VirtualAlloc(again, size, MEM_COMMIT, PAGE_READWRITE), again);
        }
        size_t dirty = 0;
        for (size_t i = 0; i < size; ++i) dirty += again[i] != 0;
        EXPECT_EQ(dirty, 0u);
        EXPECT_TRUE(VirtualFree(again, 0, MEM_RELEASE));
        EXPECT_FALSE(VirtualFree(again, 0, MEM_RELEASE)) << "released once";
    }
}

}  // namespace
