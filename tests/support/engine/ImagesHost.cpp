// The host that keeps what it receives.
#include "support/engine/ImagesHost.h"

#include "pipeline/EngineMemory.h"

namespace sorvel::test {

void ImagesHost::SetUp() {
    StartedScanner::SetUp();
    SetHostHandler([this](WPARAM code, LPARAM value) {
        if (code == kHostSetItemOutput)
            Entry<decltype(&devfunc037)>("devfunc037")(id_, uint32_t(value), static_cast<unsigned char>(1));
        if (code != kHostImages && code != kHostSnippets) return;
        auto* record = reinterpret_cast<_ImagesStruct*>(value);
        const uint32_t pairs = code == kHostImages ? kImageSlots : 10;
        std::vector<Bytes> kept(pairs);
        for (uint32_t i = 0; i < pairs; ++i) {
            const ImageEntry& e = record->table[i];
            if (e.buffer) kept[i].assign(e.buffer, e.buffer + e.size);
            MemFree(e.buffer);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Received& r = received_[record->documentId];
            if (code == kHostImages) {
                ++r.imageEvents;
                for (uint32_t i = 0; i < kImageSlots; ++i) r.images[i] = std::move(kept[i]);
            } else {
                r.snippets[int(record->reserved)] = std::move(kept);
            }
        }
        MemFree(record->table);
        MemFree(record);
    });
}

bool ImagesHost::Completed(uint32_t id) const {
    for (const auto& [code, value] : HostEvents())
        if (code == kHostDocCompleted && uint32_t(value) == id) return true;
    return false;
}

std::vector<uint32_t> ImagesHost::ExceptionsOf(uint32_t id) const {
    std::vector<uint32_t> codes;
    for (const auto& [code, value] : HostEvents())
        if (code == kHostException && uint32_t(value >> 16) == id) codes.push_back(uint32_t(value & 0xFFFF));
    return codes;
}

}  // namespace sorvel::test
