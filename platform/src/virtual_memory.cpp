// VirtualAlloc/VirtualFree over anonymous mappings. Reserved ranges are mapped without access;
// committing pages inside a range makes them read-write, decommitting gives the memory back
// and takes the access away again. A table of the live ranges refuses a wrong or repeated
// free instead of unmapping someone else's pages.
#include "platform/virtual_memory.h"

#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/sync.h"

namespace {

std::mutex g_mutex;
std::map<uintptr_t, size_t>& Ranges() {
    static auto* table = new std::map<uintptr_t, size_t>;
    return *table;
}

int Protection(DWORD protect) {
    switch (protect) {
        case PAGE_NOACCESS: return PROT_NONE;
        case PAGE_READONLY: return PROT_READ;
        default: return PROT_READ | PROT_WRITE;
    }
}

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Under g_mutex: whether [address, address + size) lies inside one live range.
bool InsideRange(uintptr_t address, size_t size) {
    auto& ranges = Ranges();
    auto it = ranges.upper_bound(address);
    if (it == ranges.begin()) return false;
    --it;
    return address >= it->first && size <= it->second && address - it->first <= it->second - size;
}

// The page-aligned span that covers [address, address + size).
void PageSpan(void* address, size_t size, uintptr_t& start, size_t& length) {
    const uintptr_t page = PageSize();
    start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size + page - 1) & ~(page - 1);
    length = end - start;
}

}  // namespace

void* VirtualAlloc(void* address, size_t size, DWORD allocationType, DWORD protect) {
    if (size == 0 || !(allocationType & (MEM_COMMIT | MEM_RESERVE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (address) {
        // Commit pages of a reserved range.
        uintptr_t start;
        size_t length;
        PageSpan(address, size, start, length);
        if (!(allocationType & MEM_COMMIT) || !InsideRange(start, length) ||
            mprotect(reinterpret_cast<void*>(start), length, Protection(protect)) != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return address;
    }
    // Ranges are whole pages, so that any part of a reserved range can be committed.
    size = (size + PageSize() - 1) & ~(PageSize() - 1);
    const int access = (allocationType & MEM_COMMIT) ? Protection(protect) : PROT_NONE;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | ((allocationType & MEM_COMMIT) ? 0 : MAP_NORESERVE);
    void* block = mmap(nullptr, size, access, flags, -1, 0);
    if (block == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Ranges()[reinterpret_cast<uintptr_t>(block)] = size;
    return block;
}

BOOL VirtualFree(void* address, size_t size, DWORD freeType) {
    if (!address || (freeType != MEM_RELEASE && freeType != MEM_DECOMMIT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (freeType == MEM_DECOMMIT) {
        uintptr_t start;
        size_t length;
        PageSpan(address, size, start, length);
        if (size == 0 || !InsideRange(start, length)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Fresh zero pages next time, and no access until committed again.
        void* fresh = mmap(reinterpret_cast<void*>(start), length, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
        return fresh == MAP_FAILED ? FALSE : TRUE;
    }
    auto it = Ranges().find(reinterpret_cast<uintptr_t>(address));
    if (size != 0 || it == Ranges().end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    munmap(address, it->second);
    Ranges().erase(it);
    return TRUE;
}
