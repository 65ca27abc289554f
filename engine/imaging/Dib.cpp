// Packed DIB helpers: grey palette, image memory from the virtual-memory allocator.
#include "imaging/Dib.h"

#include <algorithm>

#include "platform/virtual_memory.h"

namespace imaging {

void WriteGreyPalette(BYTE* palette) {
    for (int i = 0; i < 256; ++i) {
        palette[4 * i + 0] = static_cast<BYTE>(i);
        palette[4 * i + 1] = static_cast<BYTE>(i);
        palette[4 * i + 2] = static_cast<BYTE>(i);
        palette[4 * i + 3] = 0;
    }
}

BYTE* AllocateImageMemory(size_t bytes) {
    return static_cast<BYTE*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
}

void FreeImageMemory(void* memory) {
    if (memory) VirtualFree(memory, 0, MEM_RELEASE);
}

CReservedImageMemory::CReservedImageMemory(size_t reservation)
    : region_(static_cast<BYTE*>(VirtualAlloc(nullptr, reservation, MEM_RESERVE, PAGE_NOACCESS))),
      reservation_(reservation) {}

size_t CReservedImageMemory::CommitUpTo(size_t bytes) {
    bytes = std::min(bytes, reservation_);
    if (region_ && bytes > committed_ && VirtualAlloc(region_.get(), bytes, MEM_COMMIT, PAGE_READWRITE))
        committed_ = bytes;
    return committed_;
}

}  // namespace imaging
