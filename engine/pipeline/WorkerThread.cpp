// Worker threads over the platform's threads.
#include "pipeline/WorkerThread.h"

#include <pthread.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

CWorkerThread::~CWorkerThread() {
    if (thread_) CloseHandle(thread_);
}

bool CWorkerThread::CreateSuspended(const char* name, ThreadPriority priority, size_t stackSize) {
    if (thread_) return false;
    priority_ = priority;
    std::strncpy(name_, name ? name : "", sizeof name_ - 1);
    thread_ = CreateThread(nullptr, stackSize, &Routine, this, CREATE_SUSPENDED, &threadId_);
    return thread_ != nullptr;
}

bool CWorkerThread::Resume() { return thread_ && ResumeThread(thread_) != 0xFFFFFFFFu; }

void CWorkerThread::RequestStop() {
    stop_.Set();
    WakeForStop();
}

bool CWorkerThread::WaitForEnd(DWORD limitMs) {
    if (!thread_) return true;
    const uint64_t deadline = platform::DeadlineAfter(limitMs);
    if (!finished_.WaitFor(limitMs)) return false;
    // The ended signal is set just before the routine returns: the rest of the wait is short.
    const uint64_t now = platform::GetClock().NowMs();
    return WaitForSingleObject(thread_, now >= deadline ? 0 : static_cast<DWORD>(deadline - now)) == WAIT_OBJECT_0;
}

DWORD CWorkerThread::Routine(void* self) {
    auto* worker = static_cast<CWorkerThread*>(self);
    if (worker->name_[0]) pthread_setname_np(pthread_self(), worker->name_);
    const int result = worker->InitInstance() ? worker->Run() : worker->ExitInstance();
    worker->finished_.Set();
    return static_cast<DWORD>(result);
}
