// Ring and waits of the worker-thread event queue.
#include "pipeline/EventQueue.h"

#include "common/EventLogger.h"

bool CEventQueue::PutLocked(int32_t code, uint32_t id, void* data) {
    if (count_ >= kCapacity) return false;
    ring_[writeIndex_] = {code, id, data};
    writeIndex_ = (writeIndex_ + 1) % kCapacity;
    ++count_;
    changed_.NotifyAll();
    return true;
}

int CEventQueue::Put(int32_t code, uint32_t id, void* data) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.WaitFor(lock, kFullWaitMs, [this] { return count_ < kCapacity; })) {
        lock.unlock();
        LOG_LINE(0, LOG_ERROR, "-EventQueue full: event %d of document %u not queued", code, id);
        return 0;
    }
    return PutLocked(code, id, data) ? 1 : 0;
}

int CEventQueue::TryPut(int32_t code, uint32_t id, void* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    return PutLocked(code, id, data) ? 1 : 0;
}

QueuedEvent CEventQueue::Get(const platform::Signal& stop, std::atomic<int>* taken) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.WaitFor(lock, INFINITE, [&] { return stop.IsSet() || count_ > 0; });
    QueuedEvent event;
    if (stop.IsSet()) return event;
    event = ring_[readIndex_];
    if (taken) *taken = 1;
    readIndex_ = (readIndex_ + 1) % kCapacity;
    --count_;
    changed_.NotifyAll();  // a producer may wait for room
    return event;
}

void CEventQueue::Wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.NotifyAll();
}

int CEventQueue::GetCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

int CEventQueue::IsEmpty() { return GetCount() == 0 ? 1 : 0; }
