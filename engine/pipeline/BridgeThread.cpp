// The bridge thread's loop.
#include "pipeline/BridgeThread.h"

#include "common/EventLogger.h"
#include "device/SorterDevice.h"

int CBridgeThread::InitInstance() {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "Bridge Thread InitInstance completed");
    return 1;
}

int CBridgeThread::ExitInstance() {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "Bridge Thread ExitInstance completed");
    return 0;
}

int CBridgeThread::GetCurrentEvent(uint32_t* id, int32_t* code) const {
    const int32_t current = currentCode_;
    if (id) *id = currentId_;
    if (code) *code = current;
    return current;
}

void CBridgeThread::LogEvent(const QueuedEvent& event) {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "BRIDGE EVENT %d, ID 0x%08x, Data 0x%08x", event.code, event.id,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data)));
}

// Delivering the events to the host (and marking the one being delivered as current) is the
// host event delivery, which this build does not have yet; nothing queues bridge events before it.
void CBridgeThread::HandleEvent(const QueuedEvent& /*event*/) {}
