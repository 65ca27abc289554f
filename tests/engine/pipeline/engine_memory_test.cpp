// The allocator of host buffers: committed zero-filled pages that the API library frees with
// the virtual-memory allocator, and nothing for a null pointer.
#include <gtest/gtest.h>

#include <cstring>

#include "pipeline/EngineMemory.h"
#include "platform/virtual_memory.h"

namespace {

TEST(EngineMemory, BlocksAreZeroFilledPagesThatVirtualFreeReleases) {
    for (uint32_t size : {1u, 4096u, 4097u, 3u << 20}) {
        auto* block = static_cast<uint8_t*>(MemAlloc(size));
        ASSERT_NE(block, nullptr) << size;
        for (uint32_t i : {0u, size / 2, size - 1}) EXPECT_EQ(block[i], 0) << size;
        std::memset(block, 0x5A, size);
        if (size == 1) {
            EXPECT_EQ(VirtualFree(block, 0, MEM_RELEASE), TRUE) << "the API library frees with the same allocator";
        } else {
            EXPECT_NE(MemFree(block), 0) << size;
        }
    }
    EXPECT_EQ(MemAlloc(0), nullptr);
    EXPECT_EQ(MemFree(nullptr), 0);
    int onTheStack = 0;
    EXPECT_EQ(MemFree(&onTheStack), 0) << "only blocks of the allocator";
}

}  // namespace
