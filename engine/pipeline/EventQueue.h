// The worker threads' event queue: a fixed ring of 64 {code, document id, data} entries with a
// counting semaphore for the consumer.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wintypes.h"

struct QueuedEvent {
    int32_t code = 0;  // 0 is never queued: it is what Get returns when the consumer must stop
    uint32_t id = 0;
    void* data = nullptr;
};

class CEventQueue {
public:
    static constexpr int kCapacity = 64;
    // A full queue is looked at again every 10 ms, this many times, before Put gives up.
    static constexpr int kFullRetries = 499;

    CEventQueue();
    ~CEventQueue();
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    // Queues an event; waits about 5 s while the ring is full, then gives up with 0 (and an
    // error line in the log: an event is never lost without a trace). Safe from any thread.
    int Put(int32_t code, uint32_t id, void* data);
    // Queues an event when the ring has room (1), else leaves it at once (0).
    int TryPut(int32_t code, uint32_t id, void* data);
    // Blocks until an event or the stop event; {0, 0, nullptr} when the stop event fired
    // (it wins when both are ready). Events still queued stay in the ring.
    QueuedEvent Get(HANDLE stopEvent);
    int GetCount();
    int IsEmpty();

private:
    HANDLE mutex_;
    HANDLE items_;
    QueuedEvent ring_[kCapacity];
    int writeIndex_ = 0;
    int readIndex_ = 0;
    std::atomic<int> count_{0};
};
