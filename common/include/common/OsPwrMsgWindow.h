// The power-message window: a message target pumped by a thread of its own that receives the
// system's suspend, resume, log-off and shut-down notices and holds the engine's worker
// threads through them.
//
// How a worker thread takes part (the USB driver thread, each device's polling thread):
//   1. When it starts: `slot = window.AddThread();` (-1 when all 32 slots are taken: the thread
//      then takes no part in the handshakes). When it ends: `window.RemoveThread(slot);`.
//   2. Suspend: in its loop it asks `window.GetOsSuspended(__FILE__, __LINE__)`. When that is
//      1 it stops using the device, answers `SetThreadSuspensionComplete(slot, 1)` and waits,
//      asking again now and then (through the clock); once it reads 0 it reconnects and answers
//      `SetThreadSuspensionComplete(slot, 0)`.
//   3. Log-off or shut-down: `GetOsShutdownRequested(__FILE__, __LINE__)` is 1 while the
//      session is about to end; the thread finishes what it must and answers
//      `SetThreadShutdownComplete(slot, 1)`.
// The window waits at most 60 s for the answers of each handshake, polling every 100 ms through
// the clock; a thread that never answers only delays the system by that much.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/wintypes.h"

class COsPwrMsgWindow {
public:
    static constexpr int kMaxThreads = 32;

    // `className` names the window in the log ("CorvanPwrManagement" when null).
    explicit COsPwrMsgWindow(const char* className = nullptr);
    ~COsPwrMsgWindow();
    COsPwrMsgWindow(const COsPwrMsgWindow&) = delete;
    COsPwrMsgWindow& operator=(const COsPwrMsgWindow&) = delete;

    // Starts the window thread unless it runs; 1.
    int StartHiddenWindow();
    // Closes the window and waits for its thread; the thread table stays as it is.
    void CleanUp();

    // The slot of the calling worker (0 to 31), or -1 when the table is full.
    int AddThread();
    // Frees a slot; 0.
    int RemoveThread(int slot);
    // 1 when the slot is valid.
    int SetThreadSuspensionComplete(int slot, DWORD value);
    int SetThreadShutdownComplete(int slot, DWORD value);
    // The slot's shutdown-complete flag; 0 for a bad slot.
    DWORD GetThreadShutdownComplete(int slot);

    // The flags the workers poll; a change since the previous call is logged with the caller's
    // source file and line.
    DWORD GetOsSuspended(const char* file, int line);
    DWORD GetOsShutdownRequested(const char* file, int line);
    void SetOsSuspended(DWORD value);
    void SetOsShutdownRequested(DWORD value);

    // The two handshakes, run by the window on its own thread.
    void WaitForThreadsSuspension(HWND window);
    void WaitForThreadsShutdown(HWND window);

private:
    struct ThreadSlot {
        DWORD inUse;
        DWORD suspensionComplete;
        DWORD shutdownComplete;
    };
    static DWORD ThreadEntry(void* self);
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RunWindow();
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnPowerBroadcast(HWND window, WPARAM code, LPARAM lParam);
    // Closes the window and waits until its thread has ended.
    void JoinWindowThread();
    // Polls a handshake every 100 ms until `target` slots in use have `flag` set, or 60 s passed.
    void WaitForThreads(const char* function, const char* state, DWORD ThreadSlot::*flag, bool allButOne, HWND window);
    DWORD ReportFlag(const char* name, DWORD value, DWORD& lastReported, const char* file, int line);
    bool ValidSlot(int slot) const;
    static unsigned Hex(HWND window) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)); }

    std::atomic<HWND> window_{nullptr};
    HANDLE thread_ = nullptr;
    // Flags and thread table.
    std::mutex mutex_;
    std::array<ThreadSlot, kMaxThreads> slots_{};
    DWORD osSuspended_ = 0;
    DWORD reportedSuspended_ = 0;
    DWORD osShutdownRequested_ = 0;
    DWORD reportedShutdownRequested_ = 0;
    DWORD count_ = 0;
    std::string className_;
    HANDLE quitEvent_;
    HANDLE initEvent_;
    int subscription_;
};
