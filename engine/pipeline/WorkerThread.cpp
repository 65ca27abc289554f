// Worker threads on clocked standard threads.
#include "pipeline/WorkerThread.h"

#include <chrono>

namespace {

// How often the stop wait looks again once the installed clock has passed its limit.
constexpr DWORD kEndRecheckMs = 10;

}  // namespace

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
    if (!WaitForRoutineEnd(limitMs)) return false;
    // The ended signal is set as the routine returns: the join that follows is short.
    thread_.Join();
    return true;
}

// The limit counts on the installed clock and in real time alike. A virtual clock (tests) moves
// on to its nearest deadline once no thread seems to make progress, and cannot tell a thread
// busy outside it (computing, in a system call) from a blocked one, so it may reach the limit at
// once; on the real clock the two limits are one.
bool CWorkerThread::WaitForRoutineEnd(DWORD limitMs) {
    using namespace std::chrono;
    // In whole milliseconds, as the real clock counts its deadlines.
    const auto realLimit = time_point_cast<milliseconds>(steady_clock::now()) + milliseconds(limitMs);
    if (finished_.WaitFor(limitMs)) return true;
    while (steady_clock::now() < realLimit)
        if (finished_.WaitFor(kEndRecheckMs)) return true;
    return false;
}

void CWorkerThread::Routine() {
    resumed_.WaitFor(INFINITE);
    if (abandoned_) return;
    if (InitInstance()) Run();
    else ExitInstance();
    finished_.Set();
}
