// Work memory from the heap with a small per-thread cache of released blocks.
#include "imaging/WorkMemory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace imaging {

namespace {

constexpr size_t kAlignment = 64;
// Each block starts with a header that holds its capacity; the caller's bytes follow it.
constexpr size_t kHeader = kAlignment;
// What a thread keeps: enough for the images of one side in the largest layout.
constexpr size_t kCachedBlocks = 8;
constexpr size_t kCachedBytes = size_t{96} << 20;
// A cached block serves a request of at least a quarter of it, so that a small cut-out does
// not tie up the buffer of a whole side.
constexpr size_t kLargestWaste = 4;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every block goes back to the heap, so that a use after release is seen.
constexpr bool kCaching = false;
#elif defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see glibc free a finished detached thread's thread-local block of a
// loaded library, and takes the cache's destructor for a race with it: no cache there.
constexpr bool kCaching = false;
#else
constexpr bool kCaching = true;
#endif

size_t& CapacityOf(BYTE* memory) { return *reinterpret_cast<size_t*>(memory - kHeader); }

void Release(BYTE* memory) { ::operator delete(memory - kHeader, std::align_val_t{kAlignment}); }

// Room for a little growth, so that the next side, a few lines longer, fits the same block.
size_t CapacityFor(size_t bytes) {
    constexpr size_t kPage = 4096, kChunk = 65536;
    if (bytes < 4 * kChunk) return (bytes + kPage - 1) / kPage * kPage;
    return (bytes + bytes / 8 + kChunk - 1) / kChunk * kChunk;
}

class BlockCache {
public:
    ~BlockCache() {
        for (size_t i = 0; i < count_; ++i) Release(blocks_[i]);
    }

    BYTE* Take(size_t bytes) {
        size_t best = count_;
        for (size_t i = 0; i < count_; ++i) {
            const size_t capacity = CapacityOf(blocks_[i]);
            if (capacity < bytes || capacity / kLargestWaste > bytes) continue;
            if (best == count_ || capacity < CapacityOf(blocks_[best])) best = i;
        }
        if (best == count_) return nullptr;
        BYTE* block = blocks_[best];
        bytes_ -= CapacityOf(block);
        blocks_[best] = blocks_[--count_];
        return block;
    }

    // Keeps the block when it fits, making room by releasing smaller ones; else releases it.
    void Keep(BYTE* block) {
        const size_t capacity = CapacityOf(block);
        while (count_ > 0 && (count_ == kCachedBlocks || bytes_ + capacity > kCachedBytes)) {
            const size_t smallest = SmallestIndex();
            if (CapacityOf(blocks_[smallest]) >= capacity) break;
            bytes_ -= CapacityOf(blocks_[smallest]);
            Release(blocks_[smallest]);
            blocks_[smallest] = blocks_[--count_];
        }
        if (count_ == kCachedBlocks || bytes_ + capacity > kCachedBytes) {
            Release(block);
            return;
        }
        blocks_[count_++] = block;
        bytes_ += capacity;
    }

    size_t Bytes() const { return bytes_; }

private:
    size_t SmallestIndex() const {
        size_t smallest = 0;
        for (size_t i = 1; i < count_; ++i)
            if (CapacityOf(blocks_[i]) < CapacityOf(blocks_[smallest])) smallest = i;
        return smallest;
    }

    std::array<BYTE*, kCachedBlocks> blocks_{};
    size_t count_ = 0;
    size_t bytes_ = 0;
};

// The thread's cache, and whether it is still there: blocks released while the thread ends
// (by other thread-local objects' destructors) go straight back to the heap.
thread_local BlockCache* t_cache = nullptr;
thread_local bool t_ended = false;

struct CacheOwner {
    BlockCache cache;
    CacheOwner() { t_cache = &cache; }
    ~CacheOwner() {
        t_cache = nullptr;
        t_ended = true;
    }
};

BlockCache* ThreadCache() {
    if (!kCaching || t_ended) return nullptr;
    if (!t_cache) {
        thread_local CacheOwner owner;
        (void)owner;
    }
    return t_cache;
}

}  // namespace

BYTE* AllocateWorkMemory(size_t bytes) {
    if (bytes == 0) return nullptr;
    if (BlockCache* cache = ThreadCache())
        if (BYTE* block = cache->Take(bytes)) {
            std::memset(block, 0, bytes);
            return block;
        }
    const size_t capacity = CapacityFor(bytes);
    if (capacity > SIZE_MAX - kHeader) return nullptr;
    auto* raw = static_cast<BYTE*>(::operator new(kHeader + capacity, std::align_val_t{kAlignment}, std::nothrow));
    if (!raw) return nullptr;
    BYTE* block = raw + kHeader;
    CapacityOf(block) = capacity;
    std::memset(block, 0, bytes);
    return block;
}

void FreeWorkMemory(BYTE* memory) {
    if (!memory) return;
    if (BlockCache* cache = ThreadCache()) {
        cache->Keep(memory);
        return;
    }
    Release(memory);
}

size_t CachedWorkMemoryBytes() {
    const BlockCache* cache = ThreadCache();
    return cache ? cache->Bytes() : 0;
}

}  // namespace imaging
