// A worker thread that serves one event queue: it takes one event at a time, with a busy flag
// set from the moment an event was taken until it waits again, and ends when it is asked to
// stop (the event being handled is finished first).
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
    // The queue the thread serves; 0 for a null queue.
    int SetEventQueue(CEventQueue* queue);
    // 1 while an event is being handled, 0 while the thread waits on its queue.
    int IsProcessingEvent() const { return busy_; }

protected:
    int Run() override;
    // Takes and handles events until the stop event fires.
    void Loop();
    // ExitInstance; the thread's result.
    int Finish();
    void WakeForStop() override;
    // One event of the queue (never code 0).
    virtual void HandleEvent(const QueuedEvent& event) = 0;
    // The log line of a taken event (stop included).
    virtual void LogEvent(const QueuedEvent& event) = 0;

    CEventQueue* queue_ = nullptr;

private:
    std::atomic<int> busy_{0};
};
