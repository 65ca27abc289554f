// The transfer thread's loop.
#include "pipeline/TransferThread.h"

#include <new>

#include "common/EventLogger.h"
#include "device/SorterDevice.h"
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

// Reading a document's images (event 1) belongs to the document transfer of the image path,
// which this build does not have: nothing queues transfer events yet. Other codes are ignored.
void CTransferThread::HandleEvent(const QueuedEvent& /*event*/) {}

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
