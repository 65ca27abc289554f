// Tasks for the GUI thread.
#include "ui/QtWindowThread.h"

#include <QMetaObject>
#include <QThread>

namespace demo {

void QtWindowThread::Send(Task task) {
    if (IsCurrent()) return task();
    bool done = false;
    Queue({std::move(task), &done});
    std::unique_lock<std::mutex> lock(mutex_);
    ran_.wait(lock, [&] { return done; });
}

void QtWindowThread::Post(Task task) { Queue({std::move(task), nullptr}); }

bool QtWindowThread::IsCurrent() const { return QThread::currentThread() == thread(); }

void QtWindowThread::Queue(Entry entry) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(entry));
    }
    // By name: the call Qt queues is then made and freed inside Qt, and holds nothing of ours.
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void QtWindowThread::Drain() {
    for (;;) {
        Entry entry;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (tasks_.empty()) return;
            entry = std::move(tasks_.front());
            tasks_.pop_front();
        }
        entry.task();
        if (entry.done) {
            std::lock_guard<std::mutex> lock(mutex_);
            *entry.done = true;
            ran_.notify_all();
        }
    }
}

}  // namespace demo
