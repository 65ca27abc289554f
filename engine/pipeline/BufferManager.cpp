// Image pool over reserved virtual memory, and the magnetic-signal and print-job rings.
#include "pipeline/BufferManager.h"

#include <cstring>

#include "common/EventLogger.h"
#include "platform/virtual_memory.h"

CBufferManager::CBufferManager() : micr_(std::make_unique<MicrRing>()), print_(std::make_unique<PrintRing>()) {
    std::memset(micr_.get(), 0, sizeof(MicrRing));
    std::memset(print_.get(), 0, sizeof(PrintRing));
}

CBufferManager::~CBufferManager() {
    // The workers have ended before their device goes: nothing is held any more.
    std::lock_guard<platform::RecursiveMutex> hold(imageMutex_);
    for (bool& held : heldPastFree_) held = false;
    ReleaseRanges();
}

void CBufferManager::ReleaseRanges() {
    for (int i = 0; i < imageBuffers_; ++i) {
        if (heldPastFree_[i]) continue;
        if (bases_[i] && !VirtualFree(bases_[i], 0, MEM_RELEASE))
            LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::ReleaseBuffers - FAILED!");
        bases_[i] = nullptr;
        descriptors_[i].buffer = nullptr;
    }
    reserved_ = false;
}

int CBufferManager::SetLayout(int imageBuffers, int printJobs) {
    std::lock_guard<platform::RecursiveMutex> hold(imageMutex_);
    std::lock_guard<platform::RecursiveMutex> print(printerMutex_);
    if (reserved_ || imageBuffers < 1 || imageBuffers > kImageBuffers || printJobs < 1 || printJobs > kPrintJobs ||
        print_->count > 0)
        return 0;
    for (int i = imageBuffers; i < kImageBuffers; ++i)
        if (heldPastFree_[i]) return 0;
    imageBuffers_ = imageBuffers;
    printJobs_ = printJobs;
    print_->readIndex = print_->writeIndex = 0;
    return 1;
}

int CBufferManager::AllocateBuffers(uint32_t size) {
    LOG_LINE(logSerial_, LOG_CALL, "--CBufferManager::AllocateBuffers(%d,%d)", 0, static_cast<int>(size));
    std::lock_guard<platform::RecursiveMutex> hold(imageMutex_);
    if (!reserved_) {
        for (int i = 0; i < imageBuffers_; ++i) {
            if (heldPastFree_[i]) continue;
            descriptors_[i] = {};
            descriptors_[i].index = i;
            descriptors_[i].free = 1;
            bases_[i] = nullptr;
        }
    }
    size_ = size;
    if (reserved_) return 1;
    for (int i = 0; i < imageBuffers_; ++i) {
        if (heldPastFree_[i]) continue;
        bases_[i] = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE));
        descriptors_[i].buffer = bases_[i];
        if (!bases_[i]) {
            ReleaseRanges();
            LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::ReserveBuffers - FAILED!");
            LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::AllocateBuffers - FAILED!");
            return 0;
        }
    }
    reserved_ = true;
    return 1;
}

int CBufferManager::FreeBuffers() {
    LOG_LINE(logSerial_, LOG_CALL, "--CBufferManager::FreeBuffers");
    std::lock_guard<platform::RecursiveMutex> hold(imageMutex_);
    int held = 0;
    for (int i = 0; i < imageBuffers_; ++i) {
        ImageBufferDescriptor& d = descriptors_[i];
        if (d.free || !d.buffer) {
            d.free = 1;
            continue;
        }
        if (!heldPastFree_[i])
            LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::FreeBuffers - buffer %d (ID %u) still in use: kept", i,
                     d.documentId);
        heldPastFree_[i] = true;
        ++held;
    }
    busyCount_ = held;
    ReleaseRanges();
    return 1;
}

int CBufferManager::ReallocateBuffers(uint32_t size) {
    LOG_LINE(logSerial_, LOG_CALL, "--CBufferManager::ReallocateBuffers");
    FreeBuffers();
    return AllocateBuffers(size);
}

ImageBufferDescriptor* CBufferManager::GetBuffer(uint32_t commitBytes) {
    LOG_LINE(logSerial_, LOG_CALL, "--CBufferManager::GetBuffer");
    std::lock_guard<platform::RecursiveMutex> hold(imageMutex_);
    const uint32_t commit = commitBytes ? commitBytes : size_;
    if (commit > size_) {
        LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::GetBuffer - %u bytes asked of %u-byte buffers", commit,
                 size_);
        return nullptr;
    }
    for (int i = 0; i < imageBuffers_; ++i) {
        ImageBufferDescriptor& d = descriptors_[i];
        if (!d.free) continue;
        if (!reserved_ || !bases_[i] || !VirtualAlloc(bases_[i], commit, MEM_COMMIT, PAGE_READWRITE)) {
            LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::GetBuffer - BUFFER NOT ALLOCATED");
            return nullptr;
        }
        d.buffer = bases_[i];
        d.committedBytes = commit;
        d.free = 0;
        ++busyCount_;
        return &d;
    }
    LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::GetBuffer - ALL BUFFERS BUSY");
    return nullptr;
}

int CBufferManager::FreeBuffer(ImageBufferDescriptor* descriptor) {
    LOG_LINE(logSerial_, LOG_CALL, "--CBufferManager::FreeBuffer");
    std::lock_guard<platform::RecursiveMutex> hold(imageMutex_);
    // Only a descriptor of this pool, handed out and not yet given back.
    const bool ours = descriptor >= descriptors_ && descriptor < descriptors_ + imageBuffers_;
    if (!ours || descriptor->free || !descriptor->buffer) {
        LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::FreeBuffer - FAILED!");
        return 0;
    }
    const auto i = static_cast<int>(descriptor - descriptors_);
    if (heldPastFree_[i]) return GiveBackHeldPastFree(i);
    // The buffer keeps its pages for the next side: a decommit would give them back and fault
    // them in again with the next document. The pool hands out its first free buffer, so the
    // pages kept are those of the most buffers in flight at once; FreeBuffers releases them.
    // Where released memory keeps no access, the pages go at once, so that a late use faults.
    if (platform::kGuardedVirtualMemory && !VirtualFree(descriptor->buffer, size_, MEM_DECOMMIT)) {
        LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::FreeBuffer - FAILED!");
        return 0;
    }
    descriptor->free = 1;
    if (busyCount_ > 0) --busyCount_;
    return 1;
}

int CBufferManager::DeleteAllBuffers() {
    LOG_LINE(logSerial_, LOG_CALL, "--DeleteAllBuffers()");
    std::lock_guard<platform::RecursiveMutex> hold(imageMutex_);
    int held = 0;
    for (int i = 0; i < imageBuffers_; ++i) {
        if (heldPastFree_[i]) {
            ++held;
            continue;
        }
        if (descriptors_[i].buffer) descriptors_[i].free = 1;
    }
    busyCount_ = held;
    LOG_LINE(logSerial_, LOG_MESS, "--DeleteAllBuffers : All Image buffers deleted");
    return 1;
}

int CBufferManager::GiveBackHeldPastFree(int i) {
    ImageBufferDescriptor& d = descriptors_[i];
    LOG_LINE(logSerial_, LOG_MESS, "--CBufferManager::FreeBuffer - buffer %d (ID %u) kept past FreeBuffers released", i,
             d.documentId);
    if (!VirtualFree(bases_[i], 0, MEM_RELEASE))
        LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::FreeBuffer - FAILED!");
    heldPastFree_[i] = false;
    bases_[i] = nullptr;
    if (busyCount_ > 0) --busyCount_;
    // The slot joins the pool built meanwhile, at its size; without a pool it waits for the next.
    d = {};
    d.index = i;
    d.free = 1;
    if (!reserved_) return 1;
    bases_[i] = static_cast<uint8_t*>(VirtualAlloc(nullptr, size_, MEM_RESERVE, PAGE_READWRITE));
    d.buffer = bases_[i];
    if (!bases_[i]) {
        // Out of the pool until it is built again.
        d.free = 0;
        LOG_LINE(logSerial_, LOG_ERROR, "--CBufferManager::ReserveBuffers - FAILED!");
    }
    return 1;
}

int CBufferManager::GetBusyBufferCount() {
    std::lock_guard<platform::RecursiveMutex> hold(imageMutex_);
    return busyCount_;
}

int CBufferManager::MICRBuffersAdd(const void* data, int32_t length, uint32_t id) {
    std::lock_guard<platform::RecursiveMutex> hold(micrMutex_);
    MicrRing& r = *micr_;
    LOG_LINE(logSerial_, LOG_CALL, "--MICRBuffersAdd(0x%08x,%d,%u) Cnt=%d",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), length, id, r.count);
    if (r.count >= kMicrBlocks) {
        LOG_LINE(logSerial_, LOG_CALL, "--MICRBuffersAdd Buffer busy");
        return 0;
    }
    if (!data || length < 0 || length > kMicrBlockSize) {
        LOG_LINE(logSerial_, LOG_ERROR, "--MICRBuffersAdd invalid block (%d bytes)", length);
        return 0;
    }
    std::memcpy(r.blocks[r.writeIndex], data, static_cast<size_t>(length));
    r.lengths[r.writeIndex] = length;
    r.ids[r.writeIndex] = id;
    ++r.count;
    r.writeIndex = (r.writeIndex + 1) % kMicrBlocks;
    return 1;
}

int CBufferManager::MICRBuffersGet(void* destination, int32_t capacity, int32_t& length, uint32_t& id) {
    std::lock_guard<platform::RecursiveMutex> hold(micrMutex_);
    MicrRing& r = *micr_;
    LOG_LINE(logSerial_, LOG_CALL, "--MICRBuffersGet(0x%08x,%d,%u) Cnt=%d",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(destination)), r.lengths[r.readIndex],
             r.ids[r.readIndex], r.count);
    if (r.count == 0) {
        LOG_LINE(logSerial_, LOG_CALL, "--MICRBuffersGet Buffer empty");
        return 0;
    }
    const int32_t stored = r.lengths[r.readIndex];
    if (!destination || stored > capacity) {
        LOG_LINE(logSerial_, LOG_ERROR, "--MICRBuffersGet destination too small (%d for %d bytes)", capacity, stored);
        return 0;
    }
    std::memcpy(destination, r.blocks[r.readIndex], static_cast<size_t>(stored));
    length = stored;
    id = r.ids[r.readIndex];
    --r.count;
    r.readIndex = (r.readIndex + 1) % kMicrBlocks;
    return 1;
}

void CBufferManager::MICRBuffersReset() {
    std::lock_guard<platform::RecursiveMutex> hold(micrMutex_);
    micr_->writeIndex = micr_->readIndex = micr_->count = 0;
}

int CBufferManager::MICRBuffersCount() {
    std::lock_guard<platform::RecursiveMutex> hold(micrMutex_);
    return micr_->count;
}

int CBufferManager::PrinterBuffersAdd(const void* data, int32_t length, const PrintJob* descriptor) {
    LOG_LINE(logSerial_, LOG_CALL, "--PrinterBuffersAdd(0x%08x,%d,0x%08x)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), length,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(descriptor)));
    std::lock_guard<platform::RecursiveMutex> hold(printerMutex_);
    PrintRing& r = *print_;
    if (!data || length <= 0 || length >= kPrintJobSize || !descriptor) {
        LOG_LINE(logSerial_, LOG_ERROR, "--PrinterBuffersAdd invalid params");
        return 0;
    }
    if (r.count >= printJobs_) {
        LOG_LINE(logSerial_, LOG_ERROR, "--PrinterBuffersAdd: buffer full");
        return 0;
    }
    std::memcpy(r.data[r.writeIndex], data, static_cast<size_t>(length));
    r.lengths[r.writeIndex] = length;
    r.descriptors[r.writeIndex] = *descriptor;
    ++r.count;
    r.writeIndex = (r.writeIndex + 1) % printJobs_;
    return 1;
}

int CBufferManager::PrinterBuffersGet(uint8_t** data, int32_t* length, PrintJob* descriptor, bool blankWhenEmpty) {
    LOG_LINE(logSerial_, LOG_CALL, "--PrinterBuffersGet(0x%08x,0x%08x,0x%08x)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(length)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(descriptor)));
    std::lock_guard<platform::RecursiveMutex> hold(printerMutex_);
    PrintRing& r = *print_;
    if (!data || !length) {
        LOG_LINE(logSerial_, LOG_ERROR, "--PrinterBuffersGet invalid params");
        return 0;
    }
    if (r.count > 0) {
        const int slot = r.readIndex;
        std::memcpy(r.sending, r.data[slot], static_cast<size_t>(r.lengths[slot]));
        *data = r.sending;
        *length = r.lengths[slot];
        if (descriptor) *descriptor = r.descriptors[slot];
        --r.count;
        r.readIndex = (r.readIndex + 1) % printJobs_;
        return 1;
    }
    if (blankWhenEmpty) {
        std::memset(r.sending, 0, sizeof r.sending);
        *data = r.sending;
        *length = kPrintJobSize;
        if (descriptor) *descriptor = r.descriptors[r.readIndex];
        return 1;
    }
    LOG_LINE(logSerial_, LOG_CALL, "--PrinterBuffersGet empty");
    return 0;
}

void CBufferManager::PrinterBuffersReset() {
    std::lock_guard<platform::RecursiveMutex> hold(printerMutex_);
    PrintRing& r = *print_;
    std::memset(r.lengths, 0, sizeof r.lengths);
    r.count = r.readIndex = r.writeIndex = 0;
}
