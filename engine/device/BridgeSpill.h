// The way into the bridge thread's queue for every other thread. An event is never dropped and
// a poster never waits (it may hold the document table's lock that the bridge thread needs to
// go on): while the queue is full, events wait in a spill list in their order, and the bridge
// thread moves them into the queue as it frees room.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "pipeline/EventQueue.h"

class CBridgeSpill {
public:
    explicit CBridgeSpill(CEventQueue& queue) : queue_(queue) {}
    CBridgeSpill(const CBridgeSpill&) = delete;
    CBridgeSpill& operator=(const CBridgeSpill&) = delete;

    // The serial number that tags the log line of a full queue.
    void SetLogSerial(uint32_t serial) { logSerial_ = serial; }
    // Queues the event behind those already waiting: into the queue when none waits and it has
    // room, else into the spill list.
    void Post(int32_t code, uint32_t id, void* data);
    // Moves waiting events into the queue, in order, while it has room.
    void Flush();

private:
    void FlushLocked();

    CEventQueue& queue_;
    uint32_t logSerial_ = 0;
    std::mutex mutex_;
    std::deque<QueuedEvent> waiting_;  // under mutex_
};
