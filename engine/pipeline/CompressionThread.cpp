// The compression thread's loop.
#include "pipeline/CompressionThread.h"

#include "common/EventLogger.h"
#include "device/SorterDevice.h"

void CCompressionThread::LogEvent(const QueuedEvent& event) {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "COMP EVT %d, ID %u, Data 0x%08x", event.code, event.id,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data)));
}

// The per-document image processing serves the image buffers of the transfer thread; this
// build has neither, so nothing queues compression events yet.
void CCompressionThread::HandleEvent(const QueuedEvent& /*event*/) {}
