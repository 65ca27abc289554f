// The device's transfer thread: takes the transfer events of the feeding step and reads each
// document's side images into buffers of the buffer manager for the compression thread.
#pragma once

#include "device/DocumentBookkeeping.h"
#include "framework/TransferDevice.h"
#include "pipeline/BufferManager.h"
#include "pipeline/EventWorker.h"

class CCompressionThread;

class CTransferThread final : public CEventWorker {
public:
    // Event codes of the transfer queue.
    static constexpr int32_t kTransferImages = 1;  // data: the side, 1 front, 0 rear

    void SetDevice(ITransferDevice* device) { device_ = device; }
    // The records, ends, images, pockets, progress marks and code lines of the device's documents.
    void SetDocuments(CDocumentBookkeeping* documents) { documents_ = documents; }
    void SetBufferManager(CBufferManager* manager) { bufferManager_ = manager; }
    void SetCompressionThread(CCompressionThread* thread) { compression_ = thread; }

    // A free image buffer stamped with the event's document and side, looked for every 10 ms.
    // Null only when the thread's stop event fired meanwhile: the wait ends with the thread.
    ImageBufferDescriptor* WaitForFreeBuffer(const QueuedEvent& entry);

protected:
    int Run() override;
    void HandleEvent(const QueuedEvent& event) override;
    void LogEvent(const QueuedEvent& event) override;

private:
    void SideLost(uint32_t id, int front);
    // Transfer mode 2: both sides of the document in one transfer, two compression events,
    // front first.
    void TransferBothSides(const QueuedEvent& event);

    ITransferDevice* device_ = nullptr;
    CDocumentBookkeeping* documents_ = nullptr;
    CBufferManager* bufferManager_ = nullptr;
    CCompressionThread* compression_ = nullptr;
};
