// Worker threads on clocked standard threads.
#include "pipeline/WorkerThread.h"

CWorkerThread::~CWorkerThread() {
    // A thread that never ran is let go without running; one that ran has ended (WaitForEnd).
    if (thread_.Started() && !resumed_.IsSet()) {
        abandoned_ = true;
        resumed_.Set();
    }
    thread_.Join();
}

bool CWorkerThread::CreateSuspended(const char* name, ThreadPriority priority) {
    priority_ = priority;
    return thread_.Start(name, [this] { Routine(); });
}

bool CWorkerThread::Resume() {
    if (!thread_.Started()) return false;
    resumed_.Set();
    return true;
}

void CWorkerThread::RequestStop() {
    stop_.Set();
    WakeForStop();
}

bool CWorkerThread::WaitForEnd(DWORD limitMs) {
    if (!thread_.Started()) return true;
    if (!finished_.WaitFor(limitMs)) return false;
    // The ended signal is set as the routine returns: the join that follows is short.
    thread_.Join();
    return true;
}

void CWorkerThread::Routine() {
    resumed_.WaitFor(INFINITE);
    if (abandoned_) return;
    if (InitInstance()) Run();
    else ExitInstance();
    finished_.Set();
}
