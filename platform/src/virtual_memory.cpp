// VirtualAlloc/VirtualFree over anonymous mappings, with a table of the live allocations so
// that a wrong or repeated free is refused instead of unmapping someone else's pages.
#include "platform/virtual_memory.h"

#include <mutex>
#include <sys/mman.h>
#include <unordered_map>

#include "platform/sync.h"

namespace {

std::mutex g_mutex;
std::unordered_map<void*, size_t>& Allocations() {
    static auto* table = new std::unordered_map<void*, size_t>;
    return *table;
}

int Protection(DWORD protect) {
    switch (protect) {
        case PAGE_NOACCESS: return PROT_NONE;
        case PAGE_READONLY: return PROT_READ;
        default: return PROT_READ | PROT_WRITE;
    }
}

}  // namespace

void* VirtualAlloc(void* address, size_t size, DWORD allocationType, DWORD protect) {
    if (address || size == 0 || !(allocationType & (MEM_COMMIT | MEM_RESERVE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* block = mmap(nullptr, size, Protection(protect), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Allocations()[block] = size;
    return block;
}

BOOL VirtualFree(void* address, size_t size, DWORD freeType) {
    if (!address || freeType != MEM_RELEASE || size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t length;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Allocations().find(address);
        if (it == Allocations().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = it->second;
        Allocations().erase(it);
    }
    munmap(address, length);
    return TRUE;
}
