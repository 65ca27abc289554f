// What the transfer thread asks of its device: a side's image read into an image buffer, the
// end of each side's transfer, the compression queue the read sides go to, and the loss of the
// thread itself.
#pragma once

#include "framework/WorkerDevice.h"

class CEventQueue;
struct ImageBufferDescriptor;

class ITransferDevice : public virtual IWorkerDevice {
public:
    // One side of a document read from the scanner into the buffer (8-bit DIB); 0 when not read.
    virtual int ReadSideImage(ImageBufferDescriptor& descriptor) = 0;
    // The transfer thread is done with a side of a document, read or not.
    virtual void SideTransferEnded(uint32_t documentId, int front) = 0;
    virtual CEventQueue& CompressionQueue() = 0;
    // The transfer thread ended on its own (out of memory): the run stops, and none starts.
    virtual void TransferThreadLost() = 0;

protected:
    ~ITransferDevice() = default;
};
