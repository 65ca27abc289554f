// The power-message window: its thread and message loop, the power and end-of-session
// handling, and the thread table with its suspend and shut-down handshakes.
#include "common/OsPwrMsgWindow.h"

#include <atomic>

#include "common/EventLogger.h"
#include "platform/clock.h"
#include "platform/power_events.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/window_messages.h"

namespace {

// Message numbers of the window, as the system numbers them.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_POWERBROADCAST = 0x0218;

// Longest time that StartHiddenWindow waits for the new thread to get its window.
constexpr DWORD kInitWaitMs = 1000;
// Bounds only the first wait in CleanUp; JoinWindowThread then goes on for as long as the thread
// runs.
constexpr DWORD kQuitWaitMs = 500;
constexpr DWORD kClosePollMs = 10;
// After a minute a handshake gives up, so a worker that doesn't answer can't hold back a suspend
// or shutdown for good.
constexpr uint64_t kHandshakeLimitMs = 60000;
constexpr DWORD kHandshakePollMs = 100;
constexpr size_t kMaxClassName = 259;

// Names of the power-broadcast codes, by code; codes without a name log an empty one.
constexpr const char* kBroadcastNames[] = {
    "PBT_APMQUERYSUSPEND",
    "PBT_APMQUERYSTANDBY",
    "PBT_APMQUERYSUSPENDFAILED",
    "PBT_APMQUERYSTANDBYFAILED",
    "PBT_APMSUSPEND",
    "PBT_APMSTANDBY",
    "PBT_APMRESUMECRITICAL",
    "PBT_APMRESUMESUSPEND",
    "PBT_APMRESUMESTANDBY",
    "PBT_APMBATTERYLOW",
    "PBT_APMPOWERSTATUSCHANGE",
    "PBT_APMOEMEVENT",
    "",
    "",
    "",
    "",
    "",
    "",
    "PBT_APMRESUMEAUTOMATIC",
};

// The last index of the table is 18, so code 19 gives an empty text instead of a read past the
// end.
const char* BroadcastName(WPARAM code) { return code < std::size(kBroadcastNames) ? kBroadcastNames[code] : ""; }

}  // namespace

// Makes no window yet; StartHiddenWindow does that. Both events reset themselves and start
// unsignalled, so one SetEvent releases one wait.
COsPwrMsgWindow::COsPwrMsgWindow(const char* className)
    : className_(std::string(className ? className : "CorvanPwrManagement").substr(0, kMaxClassName)),
      quitEvent_(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      initEvent_(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
    // Turns each system event into the window message that WindowProc handles, so there is one
    // place for the handling. The handler captures this and must not outlive the object.
    subscription_ = platform::SubscribePowerEvents([this](const platform::PowerEvent& event) {
        const LPARAM endFlags = event.logOff ? static_cast<LPARAM>(ENDSESSION_LOGOFF) : 0;
        switch (event.kind) {
            case platform::PowerEventKind::PowerBroadcast:
                SendMessage(window_, WM_POWERBROADCAST, event.code, 0);
                break;
            case platform::PowerEventKind::QueryEndSession:
                SendMessage(window_, WM_QUERYENDSESSION, 0, endFlags);
                break;
            case platform::PowerEventKind::EndSession:
                // wParam tells whether the session really ends: with 0, WindowProc marks the
                // workers as running again.
                SendMessage(window_, WM_ENDSESSION, event.proceed ? 1 : 0, endFlags);
                break;
        }
    });
}

// The order matters: first the events stop coming, then the window's thread ends, and only then
// are the event handles closed, because RunWindow still signals quitEvent_ on its way out.
COsPwrMsgWindow::~COsPwrMsgWindow() {
    platform::UnsubscribePowerEvents(subscription_);
    if (thread_) JoinWindowThread();
    CloseHandle(quitEvent_);
    CloseHandle(initEvent_);
}

// --- the window and its thread ----------------------------------------------------------------

int COsPwrMsgWindow::StartHiddenWindow() {
    LOG_LINE(0, LOG_CALL, "%s(0x%08x)", "COsPwrMsgWindow::StartHiddenWindow", Hex(window_));
    // A second call leaves the running thread alone. After CleanUp thread_ is null again, so a new
    // one can be started.
    if (thread_) return 1;
    thread_ = CreateThread(nullptr, 0, ThreadEntry, this, 0, nullptr);
    // RunWindow signals initEvent_ after it has assigned window_, so other methods can use the
    // window once this wait succeeds. A timeout or a failed CreateThread shows only in the log, as
    // the method returns 1 either way.
    const DWORD ret = thread_ ? WaitForSingleObject(initEvent_, kInitWaitMs) : WAIT_FAILED;
    LOG_LINE(0, LOG_MESS, "%s: Thread init completed (Ret %u)", "COsPwrMsgWindow::StartHiddenWindow", ret);
    return 1;
}

// CreateThread takes a plain function, so the object comes in as the thread's argument. It has to
// outlive the thread, which the destructor ensures by joining.
DWORD COsPwrMsgWindow::ThreadEntry(void* self) {
    static_cast<COsPwrMsgWindow*>(self)->RunWindow();
    return 0;
}

void COsPwrMsgWindow::RunWindow() {
    LOG_LINE(0, LOG_CALL, "%s(%s,%p)", "COsPwrMsgWindow::thread_entry", className_.c_str(), static_cast<void*>(this));
    // A target pumped by this thread, with the object as its context.
    window_ = CreateMessageTarget(WindowProcedure, this, FALSE);
    LOG_LINE(0, LOG_MESS, "(%s) Created HWND 0x%08x", className_.c_str(), Hex(window_));
    // Must stay behind the assignment of window_: the thread that called StartHiddenWindow goes on
    // from here and may use the window.
    SetEvent(initEvent_);
    LOG_LINE(0, LOG_MESS, "(%s) Entering MessageLoop...", className_.c_str());
    MSG message{};
    while (GetMessage(&message, nullptr, 0, 0)) DispatchMessage(&message);
    LOG_LINE(0, LOG_RETURN, "(%s) Exiting MessageLoop with %u (%s)", className_.c_str(), message.message,
             message.message == WM_QUIT ? "Quit" : "Not Quit");
    // Releases the wait in CleanUp. The log line below still reads className_, so this signal
    // alone doesn't mean that the object may go; the end of the thread does.
    SetEvent(quitEvent_);
    LOG_LINE(0, LOG_RETURN, "%s(%s,%p)", "COsPwrMsgWindow::thread_entry", className_.c_str(), static_cast<void*>(this));
}

// Finds the object through the context that was given to CreateMessageTarget; a window without one
// answers 0.
LRESULT COsPwrMsgWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<COsPwrMsgWindow*>(GetTargetContext(window));
    return self ? self->WindowProc(window, message, wParam, lParam) : 0;
}

// Needs a thread_ that isn't null and waits without a limit. On the window's own thread it would
// wait for itself. WindowProc clears window_ when it gets WM_CLOSE, which stops the repeated
// sending.
void COsPwrMsgWindow::JoinWindowThread() {
    // Closes the window until its thread ends: also one that had not made its window yet.
    while (WaitForSingleObject(thread_, kClosePollMs) == WAIT_TIMEOUT)
        if (HWND window = window_) SendMessage(window, WM_CLOSE, 0, 0);
    // The handle is closed and cleared together, so the destructor doesn't join a second time
    // after CleanUp.
    CloseHandle(thread_);
    thread_ = nullptr;
    window_ = nullptr;
}

// Ends the thread but keeps the object, its subscription and its thread table. Without a thread it
// does nothing but log.
void COsPwrMsgWindow::CleanUp() {
    LOG_LINE(0, LOG_CALL, "%s(%s)", "COsPwrMsgWindow::CleanUp", className_.c_str());
    if (thread_) {
        LOG_LINE(0, LOG_CALL, "%s(Sending WM_CLOSE to hWnd 0x%08x)", "COsPwrMsgWindow::CleanUp", Hex(window_));
        SendMessage(window_, WM_CLOSE, 0, 0);
        LOG_LINE(0, LOG_TRACE, "%s(Waiting for quit...)", "COsPwrMsgWindow::CleanUp");
        WaitForSingleObject(quitEvent_, kQuitWaitMs);
        LOG_LINE(0, LOG_TRACE, "%s(...quit done)", "COsPwrMsgWindow::CleanUp");
        JoinWindowThread();
    }
    LOG_LINE(0, LOG_RETURN, "%s(%s)", "COsPwrMsgWindow::CleanUp", className_.c_str());
}

LRESULT COsPwrMsgWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Destroying the window ends its message loop.
            window_ = nullptr;
            DestroyMessageTarget(window);
            // Queues WM_QUIT for this thread, on which GetMessage in RunWindow returns 0 and the
            // loop ends.
            PostQuitMessage(0);
            return 0;
        case WM_QUERYENDSESSION:
            LOG_LINE(0, LOG_MESS, "WM_QUERYENDSESSION wParam 0x%08x lParam 0x%08x (%s)", static_cast<unsigned>(wParam),
                     static_cast<unsigned>(lParam), lParam ? "LogOff" : "Shutdown");
            // The flag has to be up before the wait, since GetOsShutdownRequested is how a worker
            // sees that it should finish. It is lowered after the wait whether or not enough
            // threads answered, and the 1 agrees to the end of the session in both cases.
            SetOsShutdownRequested(1);
            WaitForThreadsShutdown(window);
            SetOsShutdownRequested(0);
            return 1;
        case WM_ENDSESSION:
            LOG_LINE(0, LOG_MESS, "WM_ENDSESSION wParam 0x%08x lParam 0x%08x (%s)", static_cast<unsigned>(wParam),
                     static_cast<unsigned>(lParam), wParam ? "Proceed" : "Cancel");
            if (!wParam) {
                // The session goes on: the workers that finished run again. Slot 0 keeps its flag.
                std::lock_guard<std::mutex> lock(mutex_);
                for (int slot = 1; slot < kMaxThreads; ++slot) slots_[slot].shutdownComplete = 0;
            }
            return 0;
        case WM_POWERBROADCAST: OnPowerBroadcast(window, wParam, lParam); return 1;
        default: return 0;
    }
}

void COsPwrMsgWindow::OnPowerBroadcast(HWND window, WPARAM code, LPARAM lParam) {
    LOG_LINE(0, LOG_CALL, "(%s) WM_POWERBROADCAST hWnd 0x%08x wParam 0x%08x lParam 0x%08x", className_.c_str(),
             Hex(window), static_cast<unsigned>(code), static_cast<unsigned>(lParam));
    switch (code) {
        case PBT_APMSUSPEND:
            // Raised before the wait, so workers can see it and answer. The wait keeps the
            // window's thread here, and other messages aren't handled until the workers have
            // answered or the limit is reached.
            SetOsSuspended(1);
            WaitForThreadsSuspension(window);
            break;
        case PBT_APMRESUMESUSPEND:
        // Either code clears the flag, and if both arrive the second changes nothing. The slots'
        // suspensionComplete is not touched here.
        case PBT_APMRESUMEAUTOMATIC: SetOsSuspended(0); break;
        case PBT_APMPOWERSTATUSCHANGE: {
            SYSTEM_POWER_STATUS status{};
            GetSystemPowerStatus(&status);
            LOG_LINE(0, LOG_MESS, "System Power Status: %u, %u, %u, %u, %u, %u", status.ACLineStatus,
                     status.BatteryFlag, status.BatteryFullLifeTime, status.BatteryLifePercent, status.BatteryLifeTime,
                     status.SystemStatusFlag);
            break;
        }
        default: break;
    }
    LOG_LINE(0, LOG_RETURN, "(%s) WM_POWERBROADCAST hWnd 0x%08x wParam 0x%08x lParam 0x%08x (%s)", className_.c_str(),
             Hex(window), static_cast<unsigned>(code), static_cast<unsigned>(lParam), BroadcastName(code));
}

// --- the thread table ---------------------------------------------------------------------------

bool COsPwrMsgWindow::ValidSlot(int slot) const {
    // Also catches the -1 that AddThread returns when the table is full: passing it on ends in a
    // log line and not in an access before the array.
    if (slot >= 0 && slot < kMaxThreads) return true;
    LOG_LINE(0, LOG_ERROR, "(%s) Thread ID not found", className_.c_str());
    return false;
}

// Hands out the lowest free slot as the thread's identifier: with 0, 1 and 2 taken and 1 removed,
// the next call gets 1. A full table gives -1.
int COsPwrMsgWindow::AddThread() {
    LOG_LINE(0, LOG_CALL, "%s(%s)", "COsPwrMsgWindow::AddThread", className_.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ < kMaxThreads) {
        for (int slot = 0; slot < kMaxThreads; ++slot) {
            if (slots_[slot].inUse) continue;
            LOG_LINE(0, LOG_TRACE, "(%s) Free location found at %d", className_.c_str(), slot);
            // Both flags start at 0, so a reused slot doesn't answer a handshake on behalf of its
            // former owner.
            slots_[slot] = {1, 0, 0};
            ++count_;
            LOG_LINE(0, LOG_RETURN, "(%s) Thread ID %d registered (%d)", className_.c_str(), slot, count_);
            return slot;
        }
    }
    LOG_LINE(0, LOG_ERROR, "(%s) Thread ID not available", className_.c_str());
    return -1;
}

// Returns 0 for a valid slot as well as for an invalid one. A handshake under way no longer waits
// for the removed thread, as it reads the count anew on each pass.
int COsPwrMsgWindow::RemoveThread(int slot) {
    LOG_LINE(0, LOG_CALL, "%s(%s,%d)", "COsPwrMsgWindow::RemoveThread", className_.c_str(), slot);
    if (!ValidSlot(slot)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a slot in use counts down: removing a slot twice must not lose another thread's place.
    if (slots_[slot].inUse) --count_;
    slots_[slot] = {0, 0, 0};
    LOG_LINE(0, LOG_RETURN, "(%s) Thread ID %d removed (%d)", className_.c_str(), slot, count_);
    return 0;
}

// This is how a thread answers a suspend. The flag stays until it is set to 0 or the slot is
// freed, and while it stands it also counts as the answer to the next suspend.
int COsPwrMsgWindow::SetThreadSuspensionComplete(int slot, DWORD value) {
    LOG_LINE(0, LOG_CALL, "%s(%s, tID:%d, %u)", "COsPwrMsgWindow::SetThreadSuspensionComplete", className_.c_str(),
             slot, value);
    if (!ValidSlot(slot)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[slot].suspensionComplete = value;
    return 1;
}

// The answer to the end of the session. When the session goes on after all, WM_ENDSESSION clears
// it in the slots above 0.
int COsPwrMsgWindow::SetThreadShutdownComplete(int slot, DWORD value) {
    LOG_LINE(0, LOG_MESS, "%s(%s, tID:%d, %u)", "COsPwrMsgWindow::SetThreadShutdownComplete", className_.c_str(), slot,
             value);
    if (!ValidSlot(slot)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[slot].shutdownComplete = value;
    return 1;
}

// A 0 can mean an invalid slot as well as a thread that hasn't finished.
DWORD COsPwrMsgWindow::GetThreadShutdownComplete(int slot) {
    if (!ValidSlot(slot)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_[slot].shutdownComplete;
}

// Logs only a change against the value read last, so a polling worker doesn't fill the log: with 0
// reported last, reads of 0, 1 and 1 give one line, "0 -> 1". The caller must hold mutex_, because
// lastReported is shared by all readers.
DWORD COsPwrMsgWindow::ReportFlag(const char* name, DWORD value, DWORD& lastReported, const char* file, int line) {
    if (value != lastReported)
        LOG_LINE(0, LOG_MESS, "Get %s(%s,%s:%d) %u -> %u", name, className_.c_str(), file ? file : "", line,
                 lastReported, value);
    lastReported = value;
    return value;
}

// file and line name the place of the call in the log and have no influence on the result.
DWORD COsPwrMsgWindow::GetOsSuspended(const char* file, int line) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ReportFlag("OsSuspended", osSuspended_, reportedSuspended_, file, line);
}

DWORD COsPwrMsgWindow::GetOsShutdownRequested(const char* file, int line) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ReportFlag("OsShutdownRequested", osShutdownRequested_, reportedShutdownRequested_, file, line);
}

void COsPwrMsgWindow::SetOsSuspended(DWORD value) {
    LOG_LINE(0, LOG_MESS, "Set OsSuspended(%s) = %u", className_.c_str(), value);
    std::lock_guard<std::mutex> lock(mutex_);
    osSuspended_ = value;
}

void COsPwrMsgWindow::SetOsShutdownRequested(DWORD value) {
    LOG_LINE(0, LOG_MESS, "Set OsShutdownRequested(%s) = %u", className_.c_str(), value);
    std::lock_guard<std::mutex> lock(mutex_);
    osShutdownRequested_ = value;
}

// --- the handshakes -----------------------------------------------------------------------------

void COsPwrMsgWindow::WaitForThreads(const char* function, const char* state, DWORD ThreadSlot::*flag, bool allButOne,
                                     HWND window) {
    // Serves the log line only; the loop below works with the current count_.
    DWORD count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count = count_;
    }
    LOG_LINE(0, LOG_CALL, "%s(%s, hWnd=0x%08x): %d threads", function, className_.c_str(), Hex(window),
             static_cast<int>(count));
    const uint64_t start = GetTickCount64();
    DWORD answered = 0, target = 0;
    for (;;) {
        {
            // Every slot is looked at: a thread registered above the count (after a lower slot
            // was freed) answers like any other.
            std::lock_guard<std::mutex> lock(mutex_);
            // With allButOne one thread may stay unanswered: of 3 registered, 2 are enough. The
            // test for 0 keeps an empty table from turning 0 - 1 into a huge unsigned target.
            target = allButOne && count_ > 0 ? count_ - 1 : count_;
            answered = 0;
            for (const ThreadSlot& slot : slots_)
                if (slot.inUse && slot.*flag) ++answered;
        }
        // An empty table has a target of 0 and ends on the first pass. The lock is already
        // released here, or no worker could set its flag during the Sleep.
        if (answered >= target || GetTickCount64() - start >= kHandshakeLimitMs) break;
        Sleep(kHandshakePollMs);
    }
    LOG_LINE(0, LOG_RETURN, "%s(%s, hWnd=0x%08x): %u of %u threads are %s", function, className_.c_str(), Hex(window),
             answered, target, state);
}

// Each registered thread has to answer, unlike at a shutdown.
void COsPwrMsgWindow::WaitForThreadsSuspension(HWND window) {
    WaitForThreads("COsPwrMsgWindow::WaitForThreadsSuspension", "suspended", &ThreadSlot::suspensionComplete, false,
                   window);
}

// Only the number of answers counts, so the thread that is let off need not be the one in slot 0.
void COsPwrMsgWindow::WaitForThreadsShutdown(HWND window) {
    WaitForThreads("COsPwrMsgWindow::WaitForThreadsShutdown", "shutdown", &ThreadSlot::shutdownComplete, true, window);
}
