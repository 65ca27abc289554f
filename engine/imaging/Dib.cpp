// Packed DIB helpers: grey palette, image memory from the virtual-memory allocator.
#include "imaging/Dib.h"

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

}  // namespace imaging
