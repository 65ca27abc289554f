// Work memory from the heap with a pool of released blocks.
#include "imaging/WorkMemory.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace imaging {

namespace {

constexpr size_t kAlignment = 64;
// Each block starts with a header that holds its capacity; the caller's bytes follow it.
constexpr size_t kHeader = kAlignment;
// What the pool keeps: enough for the images of the sides of a dozen devices at once.
constexpr size_t kPooledBlocks = 96;
constexpr size_t kPooledBytes = size_t{160} << 20;
// A pooled block serves a request of at least a quarter of it, so that a small cut-out does
// not tie up the buffer of a whole side.
constexpr size_t kLargestWaste = 4;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every block goes back to the heap, so that a use after release is seen.
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

size_t& CapacityOf(BYTE* memory) { return *reinterpret_cast<size_t*>(memory - kHeader); }

void Release(BYTE* memory) { ::operator delete (memory - kHeader, std::align_val_t{kAlignment}); }

// Room for a little growth, so that the next side, a few lines longer, fits the same block.
size_t CapacityFor(size_t bytes) {
    constexpr size_t kPage = 4096, kChunk = 65536;
    if (bytes < 4 * kChunk) return (bytes + kPage - 1) / kPage * kPage;
    return (bytes + bytes / 8 + kChunk - 1) / kChunk * kChunk;
}

class BlockPool {
public:
    BYTE* Take(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = blocks_.size();
        for (size_t i = 0; i < blocks_.size(); ++i) {
            const size_t capacity = CapacityOf(blocks_[i]);
            if (capacity < bytes || capacity / kLargestWaste > bytes) continue;
            if (best == blocks_.size() || capacity < CapacityOf(blocks_[best])) best = i;
        }
        if (best == blocks_.size()) return nullptr;
        BYTE* block = blocks_[best];
        bytes_ -= CapacityOf(block);
        blocks_[best] = blocks_.back();
        blocks_.pop_back();
        return block;
    }

    // Keeps the block when it fits, making room by giving back smaller ones; returns what the
    // caller is to release (the block itself, or nothing).
    BYTE* Keep(BYTE* block) {
        const size_t capacity = CapacityOf(block);
        std::vector<BYTE*> released;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (!blocks_.empty() && (blocks_.size() == kPooledBlocks || bytes_ + capacity > kPooledBytes)) {
                const size_t smallest = SmallestIndex();
                if (CapacityOf(blocks_[smallest]) >= capacity) break;
                bytes_ -= CapacityOf(blocks_[smallest]);
                released.push_back(blocks_[smallest]);
                blocks_[smallest] = blocks_.back();
                blocks_.pop_back();
            }
            if (blocks_.size() < kPooledBlocks && bytes_ + capacity <= kPooledBytes) {
                blocks_.push_back(block);
                bytes_ += capacity;
                block = nullptr;
            }
        }
        for (BYTE* r : released) Release(r);
        return block;
    }

    size_t Bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

private:
    size_t SmallestIndex() const {
        size_t smallest = 0;
        for (size_t i = 1; i < blocks_.size(); ++i)
            if (CapacityOf(blocks_[i]) < CapacityOf(blocks_[smallest])) smallest = i;
        return smallest;
    }

    std::mutex mutex_;
    std::vector<BYTE*> blocks_;
    size_t bytes_ = 0;
};

// Lives as long as the process: blocks may still be released while it ends.
BlockPool& Pool() {
    static BlockPool* pool = new BlockPool;
    return *pool;
}

}  // namespace

BYTE* AllocateUnfilledWorkMemory(size_t bytes) {
    if (bytes == 0) return nullptr;
    if (kPooling)
        if (BYTE* block = Pool().Take(bytes)) return block;
    const size_t capacity = CapacityFor(bytes);
    if (capacity > SIZE_MAX - kHeader) return nullptr;
    auto* raw = static_cast<BYTE*>(::operator new (kHeader + capacity, std::align_val_t{kAlignment}, std::nothrow));
    if (!raw) return nullptr;
    BYTE* block = raw + kHeader;
    CapacityOf(block) = capacity;
    return block;
}

BYTE* AllocateWorkMemory(size_t bytes) {
    BYTE* block = AllocateUnfilledWorkMemory(bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
}

void FreeWorkMemory(BYTE* memory) {
    if (!memory) return;
    if (kPooling) memory = Pool().Keep(memory);
    if (memory) Release(memory);
}

size_t CachedWorkMemoryBytes() { return kPooling ? Pool().Bytes() : 0; }

}  // namespace imaging
