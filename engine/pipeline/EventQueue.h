// The worker threads' event queue: a fixed ring of 64 {code, document id, data} entries under
// one lock, whose waits (a consumer for an event, a producer for room) run on the platform clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/clocked_sync.h"

struct QueuedEvent {
    int32_t code = 0;  // 0 is never queued: it is what Get returns when the consumer must stop
    uint32_t id = 0;
    void* data = nullptr;
};

class CEventQueue {
public:
    static constexpr int kCapacity = 64;
    // How long Put waits for room in a full ring before it gives up.
    static constexpr DWORD kFullWaitMs = 4990;

    CEventQueue() = default;
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    // Queues an event; waits about 5 s while the ring is full, then gives up with 0 (and an
    // error line in the log: an event is never lost without a trace). Safe from any thread.
    int Put(int32_t code, uint32_t id, void* data);
    // Queues an event when the ring has room (1), else leaves it at once (0).
    int TryPut(int32_t code, uint32_t id, void* data);
    // Blocks until an event or `stop`; {0, 0, nullptr} when `stop` is set (it wins when both
    // are ready). Events still queued stay in the ring. Whoever sets `stop` calls Wake.
    // `taken`, when given, is set to 1 under the queue's lock as an event leaves the ring: a
    // consumer's busy flag, so that no one sees the ring empty and its consumer idle while the
    // consumer holds an event.
    QueuedEvent Get(const platform::Signal& stop, std::atomic<int>* taken = nullptr);
    // Lets every waiting Get look at its stop signal again.
    void Wake();
    int GetCount();
    int IsEmpty();

private:
    // Under mutex_.
    bool PutLocked(int32_t code, uint32_t id, void* data);

    std::mutex mutex_;
    platform::ConditionVariable changed_;
    QueuedEvent ring_[kCapacity];
    int writeIndex_ = 0;
    int readIndex_ = 0;
    int count_ = 0;
};
