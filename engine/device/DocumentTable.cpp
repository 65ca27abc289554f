// The document table: its records in feeding order, its recursive lock over the platform clock,
// and the freeing of a record's images when it leaves.
#include "device/DocumentTable.h"

#include <algorithm>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "pipeline/EngineMemory.h"
#include "platform/clock.h"

CDocumentTable::~CDocumentTable() {
    for (auto& record : records_) FreeImages(*record, 0);
}

DocumentRecord* CDocumentTable::Hold::First() const {
    return table_.records_.empty() ? nullptr : table_.records_.front().get();
}

DocumentRecord* CDocumentTable::Hold::FindOrOverload(uint32_t documentId, DocumentLookupDevice& device,
                                                     const char* logLine) const {
    DocumentRecord* record = Find(documentId);
    if (!record) {
        LOG_LINE(device.LogSerial(), LOG_ERROR, logLine, documentId);
        device.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
    }
    return record;
}

void CDocumentTable::Lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    if (depth_ != 0 && owner_ == self) {
        ++depth_;
        return;
    }
    platform::GetClock().WaitUntil(lock, released_, platform::kNever, [this] { return depth_ == 0; });
    owner_ = self;
    depth_ = 1;
}

void CDocumentTable::Unlock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
        if (--depth_ != 0) return;
        owner_ = std::thread::id();
    }
    released_.notify_all();
    platform::GetClock().Notify();
}

DocumentRecord* CDocumentTable::FindLocked(uint32_t documentId) const {
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [documentId](const auto& record) { return record->id == documentId; });
    return found == records_.end() ? nullptr : found->get();
}

void CDocumentTable::Add(std::unique_ptr<DocumentRecord> record) {
    Hold hold(*this);
    records_.push_back(std::move(record));
}

bool CDocumentTable::Remove(uint32_t documentId, uint32_t logTag) {
    Hold hold(*this);
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [documentId](const auto& record) { return record->id == documentId; });
    if (found == records_.end()) return false;
    FreeImages(**found, logTag);
    records_.erase(found);
    return true;
}

void CDocumentTable::Clear(uint32_t logTag) {
    Hold hold(*this);
    for (auto& record : records_) FreeImages(*record, logTag);
    records_.clear();
}

uint32_t CDocumentTable::Count() {
    Hold hold(*this);
    return static_cast<uint32_t>(records_.size());
}

std::vector<uint32_t> CDocumentTable::Ids() {
    Hold hold(*this);
    std::vector<uint32_t> ids;
    for (const auto& record : records_) ids.push_back(record->id);
    return ids;
}

bool CDocumentTable::Copy(uint32_t documentId, DocumentRecord* copy) {
    Hold hold(*this);
    const DocumentRecord* record = FindLocked(documentId);
    if (!record) return false;
    *copy = *record;
    return true;
}

void CDocumentTable::FreeImages(DocumentRecord& r, uint32_t tag) {
    for (uint32_t i = 0; i < kImageSlots; ++i) {
        const bool handedOver = r.handedOver[i];
        r.handedOver[i] = false;
        if (!r.images[i].buffer) continue;
        LOG_LINE(tag, LOG_MESS, "-Feeding Kill Buffer %u 0x%08x %d%s", i,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(r.images[i].buffer)),
                 static_cast<int>(r.images[i].size), handedOver ? " (the host's)" : "");
        // A kept record shares its slot's buffer: it is freed once, here.
        for (CompressedImage& kept : r.kept)
            if (kept.data == r.images[i].buffer) kept = CompressedImage{};
        // Data on their way to the host in a posted images record are freed by the host.
        if (!handedOver) MemFree(r.images[i].buffer);
        r.images[i] = {nullptr, 0};
    }
    for (uint32_t i = 0; i < kImageSlots; ++i) {
        if (!r.kept[i].data) continue;
        LOG_LINE(tag, LOG_MESS, "-Feeding Kill Buffer Tmp %u 0x%08x %u", i,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(r.kept[i].data)), r.kept[i].size);
        MemFree(r.kept[i].data);
        r.kept[i] = CompressedImage{};
    }
}
