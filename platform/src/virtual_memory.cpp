// VirtualAlloc/VirtualFree over anonymous mappings. Reserved ranges are mapped without access;
// committing pages inside a range makes them read-write, decommitting gives the memory back
// and takes the access away again. A table of the live ranges refuses a wrong or repeated
// free instead of unmapping someone else's pages.
//
// A released range of moderate size is kept for the next request of the same size: the image
// pipeline asks for the same buffers every document, and a fresh mapping costs two system calls
// and a page fault at the first touch of each page. A kept range has no access (a late use of it
// faults, as one of an unmapped range does) and the pages it had touched are cleared, so that it
// reads as fresh memory when it is given again.
#include "platform/virtual_memory.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "platform/sync.h"

namespace {

// Larger ranges are unmapped at once; the kept ones together stay within kKeptBytesMax.
constexpr size_t kKeptRangeMax = size_t{8} << 20;
constexpr size_t kKeptBytesMax = size_t{32} << 20;

struct KeptRange {
    uintptr_t base;
    size_t size;
};

std::mutex g_mutex;
std::map<uintptr_t, size_t>& Ranges() {
    static auto* table = new std::map<uintptr_t, size_t>;
    return *table;
}
// Under g_mutex: released ranges kept for reuse, oldest first, and their bytes.
std::deque<KeptRange>& Kept() {
    static auto* kept = new std::deque<KeptRange>;
    return *kept;
}
size_t g_keptBytes = 0;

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

// Clears the pages of a released range that are in memory (the ones it touched), leaving it
// without access; false when that cannot be done and the range should be unmapped.
bool ClearForReuse(uintptr_t base, size_t size) {
    void* start = reinterpret_cast<void*>(base);
    const size_t page = PageSize();
    std::vector<unsigned char> resident(size / page);
    if (mincore(start, size, resident.data()) != 0 || mprotect(start, size, PROT_READ | PROT_WRITE) != 0) return false;
    for (size_t first = 0; first < resident.size();) {
        if (!(resident[first] & 1)) {
            ++first;
            continue;
        }
        size_t end = first + 1;
        while (end < resident.size() && (resident[end] & 1)) ++end;
        std::memset(reinterpret_cast<void*>(base + first * page), 0, (end - first) * page);
        first = end;
    }
    return mprotect(start, size, PROT_NONE) == 0;
}

// Under g_mutex: a kept range of exactly `size` bytes, given the access `access`; null if none.
void* TakeKept(size_t size, int access) {
    auto& kept = Kept();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it->size != size) continue;
        void* block = reinterpret_cast<void*>(it->base);
        if (access != PROT_NONE && mprotect(block, size, access) != 0) return nullptr;
        g_keptBytes -= size;
        kept.erase(std::next(it).base());
        return block;
    }
    return nullptr;
}

// Keeps a released range for reuse, or unmaps it; the oldest kept ranges go when the kept bytes
// would pass their limit.
void Release(uintptr_t base, size_t size) {
    if (size > kKeptRangeMax || !ClearForReuse(base, size)) {
        munmap(reinterpret_cast<void*>(base), size);
        return;
    }
    std::vector<KeptRange> unmapped;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto& kept = Kept();
        kept.push_back({base, size});
        g_keptBytes += size;
        while (g_keptBytes > kKeptBytesMax) {
            unmapped.push_back(kept.front());
            g_keptBytes -= kept.front().size;
            kept.pop_front();
        }
    }
    for (const KeptRange& range : unmapped) munmap(reinterpret_cast<void*>(range.base), range.size);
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
    if (void* kept = TakeKept(size, access)) {
        Ranges()[reinterpret_cast<uintptr_t>(kept)] = size;
        return kept;
    }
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
    std::unique_lock<std::mutex> lock(g_mutex);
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
    const size_t length = it->second;
    Ranges().erase(it);
    // The range is no longer anyone's: it is cleared outside the lock.
    lock.unlock();
    Release(reinterpret_cast<uintptr_t>(address), length);
    return TRUE;
}
