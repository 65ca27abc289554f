// The transfer thread's loop.
#include "pipeline/TransferThread.h"

#include <cstdio>
#include <new>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/CompressionThread.h"
#include "pipeline/EngineMemory.h"
#include "platform/user_prompt.h"

namespace {

constexpr DWORD kFreeBufferPollMs = 10;
constexpr int32_t kAcquisitionTrap = 8;

}  // namespace

int CTransferThread::Run() {
    // Out of memory in the loop ends the thread after telling the user.
    try {
        Loop();
    } catch (const std::bad_alloc& e) {
        MessageBox(nullptr, e.what(), "Transfer exception", MB_OK | MB_ICONERROR);
        // No side can be read any more: the device stops its run and starts no other.
        device_->TransferThreadLost();
    }
    return Finish();
}

void CTransferThread::LogEvent(const QueuedEvent& event) {
    LOG_LINE(device_->LogSerial(), LOG_EVENT, "-TRASF EVT %d, ID %d, Data 0x%08x", event.code,
             static_cast<int>(event.id), static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data)));
}

// Event 1: one side of a document read into a free image buffer and handed to the compression
// thread.
void CTransferThread::HandleEvent(const QueuedEvent& event) {
    if (event.code != kTransferImages) return;
    const uint32_t mode = device_->GetTransferMode();
    if (mode == 2) {
        TransferBothSides(event);
        return;
    }
    ImageBufferDescriptor* descriptor = WaitForFreeBuffer(event);
    if (!descriptor) return;
    const int front = descriptor->side == 1 ? 1 : 0;
    if (mode == 0) LOG_LINE(device_->LogSerial(), LOG_MESS, "-TRASF USING ONE SHOT TRANSFER");
    else
        LOG_LINE(device_->LogSerial(), LOG_MESS, "-TRASF USING PACKET TRANSFER ONE SIDE - %s",
                 front ? "Front" : "Rear");
    const uint32_t start = GetPerformanceTimeMs();
    const bool read = device_->ReadSideImage(*descriptor) != 0;
    LOG_LINE(device_->LogSerial(), LOG_MESS, "-TRASF ID %u %s IMG (%.0f ms)", event.id, front ? "FRONT" : "REAR",
             static_cast<double>(GetPerformanceTimeMs() - start));
    // The side of a document that has had its end is read off the scanner, and goes no further.
    if (documents_->Ends().Ended(event.id)) {
        LOG_LINE(device_->LogSerial(), LOG_MESS, "-TRASF ID %u %s dropped: the document has ended", event.id,
                 front ? "Front" : "Rear");
        bufferManager_->FreeBuffer(descriptor);
        return;
    }
    documents_->Progress().SideTransferEnded(event.id, front);
    if (!read) {
        // The buffer goes back to the pool at once: nothing of the side will come.
        bufferManager_->FreeBuffer(descriptor);
        SideLost(event.id, front);
        return;
    }
    if (!device_->CompressionQueue().Put(CCompressionThread::kCompressSide, event.id, descriptor))
        bufferManager_->FreeBuffer(descriptor);
}

void CTransferThread::TransferBothSides(const QueuedEvent& event) {
    ImageBufferDescriptor* front = WaitForFreeBuffer(event);
    if (!front) return;
    ImageBufferDescriptor* rear = WaitForFreeBuffer(event);
    if (!rear) {
        bufferManager_->FreeBuffer(front);
        return;
    }
    front->side = 1;
    rear->side = 0;
    LOG_LINE(device_->LogSerial(), LOG_MESS, "-TRASF USING PACKET TRANSFER DOUBLE SIDE");
    const uint32_t start = GetPerformanceTimeMs();
    const bool read = device_->ReadBothSides(*front, *rear) != 0;
    LOG_LINE(device_->LogSerial(), LOG_MESS, "-TRASF ID %u FRONT+REAR IMG (%.0f ms)", event.id,
             static_cast<double>(GetPerformanceTimeMs() - start));
    if (documents_->Ends().Ended(event.id)) {
        LOG_LINE(device_->LogSerial(), LOG_MESS, "-TRASF ID %u Front and Rear dropped: the document has ended",
                 event.id);
        bufferManager_->FreeBuffer(front);
        bufferManager_->FreeBuffer(rear);
        return;
    }
    documents_->Progress().SideTransferEnded(event.id, 1);
    documents_->Progress().SideTransferEnded(event.id, 0);
    if (!read) {
        bufferManager_->FreeBuffer(front);
        bufferManager_->FreeBuffer(rear);
        SideLost(event.id, 1);
        return;
    }
    for (ImageBufferDescriptor* side : {front, rear})
        if (!device_->CompressionQueue().Put(CCompressionThread::kCompressSide, event.id, side))
            bufferManager_->FreeBuffer(side);
}

// A side that could not be read: the document's code line still reaches the host when a
// MICR+OCR reading was to complete it from this front, then the acquisition error stops the run
// and names the document, which ends there.
void CTransferThread::SideLost(uint32_t id, int front) {
    LOG_LINE(device_->LogSerial(), LOG_ERROR, "-TRASF ID %u %s side not read", id, front ? "Front" : "Rear");
    if (front) {
        if (compression_) compression_->WaitForMicr(id, CCompressionThread::kMicrWaitMs);
        if (documents_->Codelines().IsGlyptorRequested(id)) {
            documents_->Codelines().SetGlyptorFlag(id, 0);
            device_->PostBridgeEvent(CBridgeThread::kMicrAvailable, id, nullptr);
        }
    }
    documents_->Progress().RecordImageError(1, id);
    device_->AbortImages();
    char text[48];
    std::snprintf(text, sizeof text, "Device Acquisition failed (%u)", id);
    device_->ReportException(kDeviceErrorAcquisition, id, kAcquisitionTrap, text);
}

ImageBufferDescriptor* CTransferThread::WaitForFreeBuffer(const QueuedEvent& entry) {
    for (;;) {
        if (ImageBufferDescriptor* descriptor = bufferManager_->GetBuffer()) {
            descriptor->documentId = entry.id;
            descriptor->side = static_cast<int32_t>(reinterpret_cast<uintptr_t>(entry.data));
            return descriptor;
        }
        if (WaitForStop(kFreeBufferPollMs)) return nullptr;
    }
}
