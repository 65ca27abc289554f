// Holds a Windows-style mutex for a scope, waiting without time limit.
#pragma once

#include "platform/sync.h"

class MutexHold {
public:
    explicit MutexHold(HANDLE mutex) : mutex_(mutex), held_(mutex && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0) {}
    ~MutexHold() {
        if (held_) ReleaseMutex(mutex_);
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    HANDLE mutex_;
    bool held_;
};
