// What the transfer thread asks of its device: a side's image read into an image buffer, the
// compression queue the read sides go to, and the loss of the thread itself.
#pragma once

#include "framework/WorkerDevice.h"

class CEventQueue;
struct ImageBufferDescriptor;

class ITransferDevice : public virtual IWorkerDevice {
public:
    // 0 each side read in one shot, 1 each side in packets, 2 both sides together in packets
    // (one transfer event for both).
    virtual uint32_t GetTransferMode() const = 0;
    // One side of a document read from the scanner into the buffer (8-bit DIB); 0 when not read.
    virtual int ReadSideImage(ImageBufferDescriptor& descriptor) = 0;
    // Both sides of a document, in transfer mode 2; 0 when either was not read.
    virtual int ReadBothSides(ImageBufferDescriptor& front, ImageBufferDescriptor& rear) = 0;
    virtual CEventQueue& CompressionQueue() = 0;
    // The transfer thread ended on its own (out of memory): the run stops, and none starts.
    virtual void TransferThreadLost() = 0;

protected:
    ~ITransferDevice() = default;
};
