// The release of the image and snippet records that the engines hand to the host: every
// buffer, the table, the record, each with the virtual-memory allocator that made it.
#include "ApiLog.h"
#include "SorvelAPI.h"
#include "platform/virtual_memory.h"

namespace {

int Release(void* block) { return VirtualFree(block, 0, MEM_RELEASE) ? 1 : 0; }

// Every release is tried, whatever the ones before gave.
int FreeRecord(_ImagesStruct* record, uint32_t entries, bool clearSizes) {
    if (!record) return static_cast<int>(ReturnApiError(kSourceInterface, ApiErrorInvalidParameter));
    int result = 1;
    // A record without a table never comes from an engine: there is only the record to free.
    if (record->table) {
        for (uint32_t i = 0; i < entries; ++i) {
            ImageEntry& entry = record->table[i];
            if (!entry.buffer) continue;
            result &= Release(entry.buffer);
            entry.buffer = nullptr;
            if (clearSizes) entry.size = 0;
        }
        result &= Release(record->table);
        record->table = nullptr;
    }
    result &= Release(record);
    return result;
}

}  // namespace

int FreeImagesBuffer(_ImagesStruct* record) {
    API_LOG(kSourceInterface, LOG_EXCALL, "FreeImagesBuffer(%p)", static_cast<void*>(record));
    return FreeRecord(record, SORVEL_IMAGE_ENTRIES, true);
}

int FreeSnippetBuffer(_ImagesStruct* record) {
    API_LOG(kSourceInterface, LOG_EXCALL, "FreeSnippetBuffer(%p)", static_cast<void*>(record));
    return FreeRecord(record, SORVEL_SNIPPET_ENTRIES, false);
}
