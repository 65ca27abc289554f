// Threads as kernel objects: signalled when their routine returns.
#include "platform/thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kernel.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace platform::kernel {
void AbandonMutexes(DWORD tid);
}

namespace {

using namespace platform;
using namespace platform::kernel;

class Thread final : public Object {
public:
    Thread(LPTHREAD_START_ROUTINE routine, void* parameter, bool suspended)
        : routine(routine), parameter(parameter), suspended(suspended) {}
    bool Signalled(DWORD) override { return finished; }

    LPTHREAD_START_ROUTINE routine;
    void* parameter;
    bool suspended;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD id = 0;
};

void* Run(void* arg) {
    auto* thread = static_cast<Thread*>(arg);
    Kernel& k = TheKernel();
    Clock& clock = GetClock();
    clock.ThreadStarted();
    {
        std::unique_lock<std::mutex> lock(k.mutex);
        thread->id = GetCurrentThreadId();
        Changed();
        clock.WaitUntil(lock, k.changed, kNever, [thread] { return !thread->suspended; });
    }
    const DWORD code = thread->routine(thread->parameter);
    AbandonMutexes(GetCurrentThreadId());
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        thread->exitCode = code;
        thread->finished = true;
        Changed();
        clock.ThreadEnded();
        Unref(thread);
    }
    return nullptr;
}

}  // namespace

HANDLE CreateThread(void*, size_t stackSize, LPTHREAD_START_ROUTINE routine, void* parameter, DWORD flags,
                    DWORD* threadId) {
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Kernel& k = TheKernel();
    auto* thread = new Thread(routine, parameter, (flags & CREATE_SUSPENDED) != 0);
    thread->references = 2;  // the handle and the running thread
    HANDLE handle;
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        handle = Register(thread);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize) pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    pthread_t pthread;
    const int rc = pthread_create(&pthread, &attr, Run, thread);
    pthread_attr_destroy(&attr);
    std::unique_lock<std::mutex> lock(k.mutex);
    if (rc != 0) {
        thread->references = 1;
        Unref(thread);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The identifier is the thread's own, known once it runs.
    k.changed.wait(lock, [thread] { return thread->id != 0; });
    if (threadId) *threadId = thread->id;
    return handle;
}

DWORD ResumeThread(HANDLE handle) {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    auto* thread = FindAs<Thread>(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    const DWORD previous = thread->suspended ? 1 : 0;
    thread->suspended = false;
    Changed();
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    auto* thread = FindAs<Thread>(handle);
    if (!thread || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = thread->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId() {
    thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
