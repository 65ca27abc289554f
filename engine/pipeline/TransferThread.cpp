// The transfer thread's loop.
#include "pipeline/TransferThread.h"

#include <new>

#include "common/EventLogger.h"
#include "device/SorterDevice.h"
#include "pipeline/CompressionThread.h"
#include "platform/sync.h"
#include "platform/user_prompt.h"

namespace {

constexpr DWORD kFreeBufferPollMs = 10;

}  // namespace

int CTransferThread::Run() {
    // Out of memory in the loop ends the thread after telling the user.
    try {
        Loop();
    } catch (const std::bad_alloc& e) {
        MessageBox(nullptr, e.what(), "Transfer exception", MB_OK | MB_ICONERROR);
    }
    return Finish();
}

void CTransferThread::LogEvent(const QueuedEvent& event) {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "-TRASF EVT %d, ID %d, Data 0x%08x", event.code,
             static_cast<int>(event.id), static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data)));
}

// Event 1: one side of a document read into a free image buffer and handed to the compression
// thread. A side that cannot be read goes there too, with no image (height 0), so that the
// compression thread completes the document without that side's images.
void CTransferThread::HandleEvent(const QueuedEvent& event) {
    if (event.code != kTransferImages) return;
    ImageBufferDescriptor* descriptor = WaitForFreeBuffer(event);
    if (!descriptor) return;
    const int front = descriptor->side == 1 ? 1 : 0;
    if (!device_->ReadSideImage(*descriptor)) {
        LOG_LINE(device_->NumericSerial(), LOG_ERROR, "-TRASF ID %u %s side not read", event.id,
                 front ? "Front" : "Rear");
        device_->SetDeviceError(kDeviceErrorAcquisition, __LINE__);
    }
    device_->SideTransferEnded(event.id, front);
    if (!device_->CompressionQueue().Put(CCompressionThread::kCompressSide, event.id, descriptor))
        bufferManager_->FreeBuffer(descriptor);
}

ImageBufferDescriptor* CTransferThread::WaitForFreeBuffer(const QueuedEvent& entry) {
    for (;;) {
        if (ImageBufferDescriptor* descriptor = bufferManager_->GetBuffer()) {
            descriptor->documentId = entry.id;
            descriptor->side = static_cast<int32_t>(reinterpret_cast<uintptr_t>(entry.data));
            return descriptor;
        }
        // The stop event resets itself when a wait sees it: set it again for the loop.
        if (WaitForSingleObject(events_[0], kFreeBufferPollMs) == WAIT_OBJECT_0) {
            SetEvent(events_[0]);
            return nullptr;
        }
    }
}
