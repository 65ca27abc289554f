// What the transfer thread asks of its device: a side's image read into an image buffer, the
// compression queue the read sides go to, and the loss of the thread itself.
#pragma once

#include "framework/WorkerDevice.h"

class CEventQueue;
struct ImageBufferDescriptor;

class ITransferDevice : public virtual IWorkerDevice {
public:
    // One side of a document read from the scanner into the buffer (8-bit DIB); 0 when not read.
    virtual int ReadSideImage(ImageBufferDescriptor& descriptor) = 0;
    virtual CEventQueue& CompressionQueue() = 0;
    // The transfer thread ended on its own (out of memory): the run stops, and none starts.
    virtual void TransferThreadLost() = 0;

protected:
    ~ITransferDevice() = default;
};
