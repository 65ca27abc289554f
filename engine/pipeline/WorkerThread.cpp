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

bool CWorkerThread::WaitForEnd(HANDLE exitEvent, DWORD limitMs) {
    if (!thread_) return true;
    const uint64_t deadline = platform::DeadlineAfter(limitMs);
    const auto left = [deadline]() -> DWORD {
        const uint64_t now = platform::GetClock().NowMs();
        return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    };
    if (exitEvent && WaitForSingleObject(exitEvent, limitMs) != WAIT_OBJECT_0) return false;
    // The exit event is set just before the routine returns: the rest of the wait is short.
    return WaitForSingleObject(thread_, left()) == WAIT_OBJECT_0;
}

DWORD CWorkerThread::Routine(void* self) {
    auto* worker = static_cast<CWorkerThread*>(self);
    if (worker->name_[0]) pthread_setname_np(pthread_self(), worker->name_);
    if (!worker->InitInstance()) return static_cast<DWORD>(worker->ExitInstance());
    return static_cast<DWORD>(worker->Run());
}
