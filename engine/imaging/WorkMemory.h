// Memory of the intermediate images of the image path: converted and reduced images, cut-outs,
// straightening copies and the work buffers of the coders. It is ordinary memory and never
// reaches the host; what the host receives (coded images, records) comes from the
// virtual-memory allocator (AllocateImageMemory, Dib.h).
//
// Released blocks go to a pool of the process (a bounded number and size, best fit first) and
// are given out again, so that every device's compression thread works from side to side in
// the same few buffers instead of mapping and unmapping fresh pages, which serialises all
// devices on the process's memory map. The pool's lock is held only to pick or keep a block.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/wintypes.h"

namespace imaging {

// Zero-filled, 64-byte aligned; null when memory runs out (or for 0 bytes).
BYTE* AllocateWorkMemory(size_t bytes);
// The same without the filling, for a caller that writes every byte before it reads one.
BYTE* AllocateUnfilledWorkMemory(size_t bytes);
// Gives a block of AllocateWorkMemory back; nothing for null.
void FreeWorkMemory(BYTE* memory);
// Bytes the pool keeps for reuse.
size_t CachedWorkMemoryBytes();

struct WorkMemoryDeleter {
    void operator()(BYTE* memory) const { FreeWorkMemory(memory); }
};
// Work memory owned until it is released.
using WorkMemory = std::unique_ptr<BYTE, WorkMemoryDeleter>;

inline WorkMemory NewWorkMemory(size_t bytes) { return WorkMemory(AllocateWorkMemory(bytes)); }
inline WorkMemory NewUnfilledWorkMemory(size_t bytes) { return WorkMemory(AllocateUnfilledWorkMemory(bytes)); }

}  // namespace imaging
