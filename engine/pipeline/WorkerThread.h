// The base of the engine's worker threads: created suspended, then InitInstance, Run and
// ExitInstance on a thread of their own (a clocked standard thread), as the window framework's
// thread class runs them. Each has its own stop signal, which its waits look at, and an ended
// signal.
//
// A worker is owned by whoever created it (a std::unique_ptr in the device object). Its routine
// touches the object until it returns, so the owner lets the object go only after WaitForEnd
// has seen the routine end; a worker that does not end in time is left running, never freed.
#pragma once

#include <atomic>

#include "platform/clocked_sync.h"
#include "platform/clocked_thread.h"
#include "platform/wintypes.h"

// Priorities in the window system's numbering; noted for the log, not applied.
enum class ThreadPriority : int {
    Normal = 0,
    Highest = 2,
    TimeCritical = 15,
};

class CWorkerThread {
public:
    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Creates the thread suspended; `name` (at most 15 characters) names it for debuggers.
    // False when it could not be created (the system error is kept in GetLastError).
    bool CreateSuspended(const char* name, ThreadPriority priority);
    // Lets the suspended thread run; false when there is no thread.
    bool Resume();
    // Asks the thread to end: sets its stop signal and wakes what it waits on.
    void RequestStop();
    bool StopRequested() const { return stop_.IsSet(); }
    // Waits up to `ms` for the stop; true once it was asked to stop.
    bool WaitForStop(DWORD ms) { return stop_.WaitFor(ms); }
    // Waits up to `limitMs` (on the installed clock and in real time) for the routine to return;
    // true once it has, so that the object may go.
    bool WaitForEnd(DWORD limitMs);

    ThreadPriority Priority() const { return priority_; }
    void SetPriority(ThreadPriority priority) { priority_ = priority; }
    DWORD ThreadId() const { return thread_.Id(); }

protected:
    // 1 lets Run go; 0 ends the thread after ExitInstance.
    virtual int InitInstance() { return 1; }
    // The thread's loop; it ends with ExitInstance.
    virtual int Run() = 0;
    virtual int ExitInstance() { return 0; }
    // Wakes the thread's own waits so that they see the stop (a queue worker's queue).
    virtual void WakeForStop() {}
    const platform::Signal& StopSignal() const { return stop_; }

private:
    // Waits for Resume, then runs the framework's hooks.
    void Routine();
    // Waits up to `limitMs` for the ended signal.
    bool WaitForRoutineEnd(DWORD limitMs);

    platform::Signal stop_;
    platform::Signal resumed_;
    platform::Signal finished_;           // set as the routine returns
    std::atomic<bool> abandoned_{false};  // let go before it ever ran
    ThreadPriority priority_ = ThreadPriority::Normal;
    platform::ClockedThread thread_;  // destroyed first: joined before the signals go
};
