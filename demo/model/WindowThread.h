// The program's window thread as the other threads reach it: Send runs a task there and waits
// until it has run, Post queues it and returns. Tasks run in the order they were given.
#pragma once

#include <functional>

namespace demo {

class WindowThread {
public:
    using Task = std::function<void()>;
    virtual ~WindowThread() = default;
    virtual void Send(Task task) = 0;
    virtual void Post(Task task) = 0;
    // True on the window thread itself (a Send from there runs the task at once).
    virtual bool IsCurrent() const = 0;
};

}  // namespace demo
