// Windows-style threads: handles that can be waited on, created running or suspended.
#pragma once

#include "platform/wintypes.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STILL_ACTIVE = 259;

// Starts a thread; with CREATE_SUSPENDED it runs only after ResumeThread. Its handle is
// signalled when the routine returns.
SORVEL_EXPORT HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE routine, void* parameter,
                                  DWORD flags, DWORD* threadId);
// Lets a thread created suspended run; returns the previous suspend count (0 or 1), or
// 0xFFFFFFFF for a handle that is not a thread.
SORVEL_EXPORT DWORD ResumeThread(HANDLE thread);
SORVEL_EXPORT BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// The system-wide identifier of the calling thread.
SORVEL_EXPORT DWORD GetCurrentThreadId();
SORVEL_EXPORT DWORD GetCurrentProcessId();
