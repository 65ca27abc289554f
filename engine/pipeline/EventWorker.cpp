// The loop of a queue-serving worker thread.
#include "pipeline/EventWorker.h"

int CEventWorker::SetEventQueue(CEventQueue* queue) {
    if (!queue) return 0;
    queue_ = queue;
    return 1;
}

int CEventWorker::Run() {
    Loop();
    return Finish();
}

void CEventWorker::Loop() {
    for (;;) {
        busy_ = 0;
        // Marked busy by the queue as the event leaves it, under the queue's lock: a stop that
        // waits for the queue to empty and then for the thread to be idle cannot pass between.
        const QueuedEvent event = queue_->Get(StopSignal(), &busy_);
        LogEvent(event);
        if (event.code == 0) break;
        HandleEvent(event);
    }
    busy_ = 0;
}

int CEventWorker::Finish() {
    ExitInstance();
    return 1;
}

void CEventWorker::WakeForStop() {
    if (queue_) queue_->Wake();
}
