// Holds a lock for a scope, waiting without time limit: a clocked re-entrant lock, or a
// Windows-style mutex handle (the entries' lock with the request server).
#pragma once

#include "platform/clocked_sync.h"
#include "platform/sync.h"

class MutexHold {
public:
    explicit MutexHold(platform::RecursiveMutex& mutex) : lock_(&mutex) { lock_->lock(); }
    explicit MutexHold(HANDLE mutex)
        : mutex_(mutex), held_(mutex && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0) {}
    ~MutexHold() {
        if (lock_) lock_->unlock();
        if (held_) ReleaseMutex(mutex_);
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    platform::RecursiveMutex* lock_ = nullptr;
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};
