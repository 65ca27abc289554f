// Windows-style kernel objects: events, mutexes (named ones shared between processes),
// semaphores, and waits on them. Every wait goes through the installed clock.
#pragma once

#include "platform/wintypes.h"

// Creates an event; a name gives the process's one event of that name.
SORVEL_EXPORT HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
SORVEL_EXPORT BOOL SetEvent(HANDLE event);
SORVEL_EXPORT BOOL ResetEvent(HANDLE event);

// Creates a mutex, re-entrant for the thread that owns it. A named mutex is shared with every
// process of the user that opens the same name; when it existed already, in this process or
// another, GetLastError() gives ERROR_ALREADY_EXISTS and `initialOwner` is ignored.
SORVEL_EXPORT HANDLE CreateMutex(void* security, BOOL initialOwner, LPCSTR name);
SORVEL_EXPORT BOOL ReleaseMutex(HANDLE mutex);

SORVEL_EXPORT HANDLE CreateSemaphore(void* security, LONG initialCount, LONG maximumCount, LPCSTR name);
SORVEL_EXPORT BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner thread ended), WAIT_TIMEOUT or WAIT_FAILED.
SORVEL_EXPORT DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// WAIT_OBJECT_0 + index of the first signalled object (all of them with waitAll), or as above.
SORVEL_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

SORVEL_EXPORT BOOL CloseHandle(HANDLE object);

SORVEL_EXPORT DWORD GetLastError();
SORVEL_EXPORT void SetLastError(DWORD error);
