// The window thread of a Qt program: tasks run in its event loop, in the order given. The
// hand-over goes through a queue of our own (a mutex and a condition), so that what a task
// reads was handed over in a way every tool sees, and Send's wait needs nothing of Qt; Qt is
// only asked, by the slot's name, to run the queue.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "model/WindowThread.h"

namespace demo {

class QtWindowThread final : public QObject, public WindowThread {
    Q_OBJECT
public:
    // Made on the GUI thread: tasks run there while this object lives.
    QtWindowThread() = default;
    void Send(Task task) override;
    void Post(Task task) override;
    bool IsCurrent() const override;

private:
    struct Entry {
        Task task;
        bool* done;  // a Send's flag, set under the mutex once the task ran; null for a Post
    };
    void Queue(Entry entry);
    // Runs the queued tasks, on the GUI thread.
    Q_INVOKABLE void Drain();

    std::mutex mutex_;
    std::condition_variable ran_;
    std::deque<Entry> tasks_;
};

}  // namespace demo
