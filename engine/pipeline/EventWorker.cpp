// The loop of a queue-serving worker thread.
#include "pipeline/EventWorker.h"

#include "platform/sync.h"

int CEventWorker::SetThreadEvents(HANDLE* events) {
    if (!events) return 0;
    events_ = events;
    return 1;
}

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
        const QueuedEvent event = queue_->Get(events_[0]);
        busy_ = 1;
        LogEvent(event);
        if (event.code == 0) break;
        HandleEvent(event);
    }
    busy_ = 0;
}

int CEventWorker::Finish() {
    ExitInstance();
    SetEvent(events_[exitIndex_]);
    return 1;
}
