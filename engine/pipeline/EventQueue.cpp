// Ring, mutex and semaphore of the worker-thread event queue.
#include "pipeline/EventQueue.h"

#include "common/EventLogger.h"
#include "platform/clock.h"
#include "platform/sync.h"

CEventQueue::CEventQueue()
    : mutex_(CreateMutex(nullptr, FALSE, nullptr)), items_(CreateSemaphore(nullptr, 0, kCapacity, nullptr)) {}

CEventQueue::~CEventQueue() {
    CloseHandle(items_);
    CloseHandle(mutex_);
}

int CEventQueue::Put(int32_t code, uint32_t id, void* data) {
    // Checked under the mutex: another producer may have taken the last entry meanwhile, and
    // then this one waits on like any other that finds the ring full.
    for (int retry = 0;; ++retry) {
        if (TryPut(code, id, data)) return 1;
        if (retry >= kFullRetries) {
            LOG_LINE(0, LOG_ERROR, "-EventQueue full: event %d of document %u not queued", code, id);
            return 0;
        }
        Sleep(10);
    }
}

int CEventQueue::TryPut(int32_t code, uint32_t id, void* data) {
    WaitForSingleObject(mutex_, INFINITE);
    const bool room = count_.load() < kCapacity;
    if (room) {
        ring_[writeIndex_] = {code, id, data};
        writeIndex_ = (writeIndex_ + 1) % kCapacity;
        ++count_;
        ReleaseSemaphore(items_, 1, nullptr);
    }
    ReleaseMutex(mutex_);
    return room ? 1 : 0;
}

QueuedEvent CEventQueue::Get(HANDLE stopEvent) {
    QueuedEvent event;
    const HANDLE objects[2] = {stopEvent, items_};
    if (WaitForMultipleObjects(2, objects, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return event;
    WaitForSingleObject(mutex_, INFINITE);
    if (count_.load() > 0) {
        event = ring_[readIndex_];
        readIndex_ = (readIndex_ + 1) % kCapacity;
        --count_;
    }
    ReleaseMutex(mutex_);
    return event;
}

int CEventQueue::GetCount() {
    WaitForSingleObject(mutex_, INFINITE);
    const int count = count_.load();
    ReleaseMutex(mutex_);
    return count;
}

int CEventQueue::IsEmpty() { return GetCount() == 0 ? 1 : 0; }
