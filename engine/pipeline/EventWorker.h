// A worker thread that serves one event queue: it takes one event at a time, with a busy flag
// set from the moment an event was taken until it waits again, and ends when its stop event
// fires (the event being handled is finished first).
#pragma once

#include <atomic>

#include "pipeline/EventQueue.h"
#include "pipeline/WorkerThread.h"

// The host's window and the message number with which a thread reaches it.
struct NotifyTarget {
    HWND window = nullptr;
    UINT message = 0;
};

class CEventWorker : public CWorkerThread {
public:
    // `exitIndex` is the place of the thread-ended event in the thread's event block.
    explicit CEventWorker(int exitIndex) : exitIndex_(exitIndex) {}

    // The event block, stop event first; 0 for a null block.
    int SetThreadEvents(HANDLE* events);
    // The queue the thread serves; 0 for a null queue.
    int SetEventQueue(CEventQueue* queue);
    // 1 while an event is being handled, 0 while the thread waits on its queue.
    int IsProcessingEvent() const { return busy_; }

protected:
    int Run() override;
    // Takes and handles events until the stop event fires.
    void Loop();
    // ExitInstance, then the thread-ended event; the thread's result.
    int Finish();
    // One event of the queue (never code 0).
    virtual void HandleEvent(const QueuedEvent& event) = 0;
    // The log line of a taken event (stop included).
    virtual void LogEvent(const QueuedEvent& event) = 0;

    HANDLE* events_ = nullptr;
    CEventQueue* queue_ = nullptr;

private:
    int exitIndex_;
    std::atomic<int> busy_{0};
};
