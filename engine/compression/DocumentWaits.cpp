// The endorsement and MICR waits of the compression thread, on the installed clock.
#include "compression/DocumentWaits.h"

#include "common/EventLogger.h"
#include "pipeline/EngineMemory.h"
#include "platform/clock.h"

namespace compression {

int CDocumentWaits::WaitForVirtualEndorsement(uint32_t documentId, int side) {
    if (side || !device_.IsVirtualEndorsementEnabled()) return 1;
    LOG_LINE(logSerial_, LOG_MESS, "COMP Waiting for VirtualEndorsement...");
    waitingForEndorsement_ = 1;
    IVirtualEndorsement* endorsement = nullptr;
    while (!device_.FindVirtualEndorsement(documentId, endorsement) && device_.IsFeeding()) Sleep(100);
    waitingForEndorsement_ = 0;
    if (device_.FindVirtualEndorsement(documentId, endorsement)) {
        current_ = endorsement;
        currentId_ = documentId;
        return endorsement ? 1 : 0;
    }
    if (device_.IsFeeding()) {
        device_.SignalSoftwareOverload(documentId);
        LOG_LINE(logSerial_, LOG_ERROR, "COMP VirtualEndorsement is missing");
    }
    return 0;
}

void CDocumentWaits::ApplyVirtualEndorsement(uint32_t documentId, int side, BYTE* dib) {
    if (side || !device_.IsVirtualEndorsementEnabled() || !current_ || currentId_ != documentId || !dib) return;
    const uint32_t start = GetPerformanceTimeMs();
    for (int area = 0; area < 8; ++area) {
        current_->DrawAreaBitmap(area, dib);
        current_->DrawAreaText(area, dib);
    }
    LOG_LINE(logSerial_, LOG_MESS, "COMP VirtualEndorsement %.1f ms", double(GetPerformanceTimeMs() - start));
}

void CDocumentWaits::ReleaseVirtualEndorsement(uint32_t documentId, int side) {
    if (side || !device_.IsVirtualEndorsementEnabled()) return;
    current_ = nullptr;
    currentId_ = 0;
    device_.RemoveVirtualEndorsement(documentId);
}

int CDocumentWaits::WaitForMicr(uint32_t documentId, uint32_t timeoutMs) {
    const DWORD start = GetTickCount();
    LOG_LINE(logSerial_, LOG_MESS, "COMP Waiting for MICR... (ID %u, To %u)", documentId, timeoutMs);
    ++waitingForMicr_;
    bool known = false, complete = false;
    DWORD elapsed = 0;
    for (;;) {
        complete = device_.IsMicrCompleted(documentId, known);
        elapsed = GetTickCount() - start;
        if (!known || complete || !device_.IsFeeding() || !(elapsed < timeoutMs)) break;
        Sleep(10);
    }
    --waitingForMicr_;
    LOG_LINE(logSerial_, LOG_MESS, "COMP Waiting for MICR... complete (%d, %d, %d, %u,%u)", int(known), int(complete),
             device_.IsFeeding() ? 8 : 0, unsigned(elapsed), timeoutMs);
    if (known && !complete && !(elapsed < timeoutMs)) {
        LOG_LINE(logSerial_, LOG_WARN, "COMP Waiting for MICR... TIMEOUT!");
        if (onMicrTimeout_) onMicrTimeout_();
    }
    return known ? 1 : 0;
}

}  // namespace compression
