// Tasks for the GUI thread, through Qt's queued calls.
#include "ui/QtWindowThread.h"

#include <QMetaObject>
#include <QThread>

namespace demo {

void QtWindowThread::Send(Task task) {
    if (IsCurrent()) return task();
    QMetaObject::invokeMethod(context_, std::move(task), Qt::BlockingQueuedConnection);
}

void QtWindowThread::Post(Task task) { QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection); }

bool QtWindowThread::IsCurrent() const { return QThread::currentThread() == context_->thread(); }

}  // namespace demo
