// The device's compression thread: turns each image buffer of the transfer thread into the
// images and snippets the host asked for and hands them to the bridge thread.
#pragma once

#include "device/SharedParameters.h"
#include "pipeline/BufferManager.h"
#include "pipeline/EventWorker.h"

class CSorterDevice;

class CCompressionThread final : public CEventWorker {
public:
    // Event codes of the compression queue.
    static constexpr int32_t kCompressSide = 1;  // data: the image buffer of one side

    CCompressionThread() : CEventWorker(2) {}

    void SetDevice(CSorterDevice* device) { device_ = device; }
    void SetBufferManager(CBufferManager* manager) { bufferManager_ = manager; }
    void SetBridgeQueue(CEventQueue* queue) { bridgeQueue_ = queue; }
    // The device's current record, read as a consistent copy for each document.
    void SetDeviceParams(const SharedParameters* parameters) { parameters_ = parameters; }

protected:
    void HandleEvent(const QueuedEvent& event) override;
    void LogEvent(const QueuedEvent& event) override;

private:
    CSorterDevice* device_ = nullptr;
    CBufferManager* bufferManager_ = nullptr;
    CEventQueue* bridgeQueue_ = nullptr;
    const SharedParameters* parameters_ = nullptr;
};
