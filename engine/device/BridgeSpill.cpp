// The bridge queue's spill list.
#include "device/BridgeSpill.h"

#include "common/EventLogger.h"

void CBridgeSpill::Post(int32_t code, uint32_t id, void* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
    if (waiting_.empty() && queue_.TryPut(code, id, data)) return;
    if (waiting_.empty()) LOG_LINE(logSerial_, LOG_WARN, "-Bridge queue full: events wait for room");
    waiting_.push_back({code, id, data});
}

void CBridgeSpill::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
}

void CBridgeSpill::FlushLocked() {
    while (!waiting_.empty() && queue_.TryPut(waiting_.front().code, waiting_.front().id, waiting_.front().data))
        waiting_.pop_front();
}
