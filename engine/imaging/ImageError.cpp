// The library-wide error text.
#include "imaging/ImageError.h"

#include <atomic>

#include "platform/user_prompt.h"

namespace {
// Keeps one pointer for the whole process, swapped and read atomically; only the address is
// stored, so the text must outlive later reads, as string literals do.
std::atomic<const char*> g_lastError{nullptr};
}

const char* LastImageError() { return g_lastError.load(std::memory_order_relaxed); }

void SetLastImageError(const char* text) { g_lastError.store(text, std::memory_order_relaxed); }

int ShowLastImageError() {
    const char* text = LastImageError();
    return MessageBox(nullptr, text ? text : "", "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
