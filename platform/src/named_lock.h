// Internal: cross-process state of a named object, kept in lock files of the runtime folder.
#pragma once

#include <string>

namespace platform {

class NamedLock {
public:
    // Opens the lock files of `name`; `existed` tells whether another process had it open.
    NamedLock(const std::string& name, bool& existed);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the cross-process ownership without waiting; true when taken.
    bool TryLock();
    void Unlock();

private:
    int presence_ = -1;  // held shared while this process has the object open
    int owner_ = -1;     // held exclusively by the owning process
};

}  // namespace platform
