// What the parts that follow the pipeline's run ask of a device beyond the worker threads'
// common face: the event the bridge thread delivers now and the device's buffers. The device
// core answers it; a family without a pipeline (no bridge events, no buffers) has no part that
// asks it.
#pragma once

#include <cstdint>

#include "framework/WorkerDevice.h"

class CBufferManager;

class IPipelineDevice : public virtual IWorkerDevice {
public:
    // The internal code of the event the bridge thread delivers now (-1 none) and its document.
    virtual int32_t CurrentBridgeEvent(uint32_t* documentId) const = 0;
    // The image, magnetic and print-job buffers of the device.
    virtual CBufferManager& BufferManager() = 0;

protected:
    ~IPipelineDevice() = default;
};
