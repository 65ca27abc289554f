// The window thread of a Qt program: tasks run in its event loop, in the order given.
#pragma once

#include <QObject>

#include "model/WindowThread.h"

namespace demo {

class QtWindowThread final : public WindowThread {
public:
    // Tasks run on the thread of `context` (the GUI thread), while it lives.
    explicit QtWindowThread(QObject* context) : context_(context) {}
    void Send(Task task) override;
    void Post(Task task) override;
    bool IsCurrent() const override;

private:
    QObject* context_;
};

}  // namespace demo
