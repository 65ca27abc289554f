// Internal: the process's table of kernel objects, guarded by one lock that every wait uses.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/wintypes.h"

namespace platform::kernel {

class Object {
public:
    virtual ~Object() = default;
    // Under the kernel lock: whether a wait by thread `tid` would be satisfied now.
    virtual bool Signalled(DWORD tid) = 0;
    // Under the kernel lock, once Signalled(tid) held: takes the object for the waiter.
    virtual DWORD Take(DWORD /*tid*/) { return WAIT_OBJECT_0; }
    // Under the kernel lock: gives back what Signalled() reserved without a Take().
    virtual void Untake() {}
    // Whether waiting for it needs polling (its state changes in another process).
    virtual bool Polled() const { return false; }
    // Under the kernel lock, after Signalled() failed: whether another process holds it.
    virtual bool HeldElsewhere() const { return false; }

    int references = 1;
    std::string name;  // empty for unnamed objects
};

struct Kernel {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_set<Object*> live;
    std::unordered_map<std::string, Object*> named;
};

Kernel& TheKernel();

// Under the kernel lock: wakes every wait so that it looks again.
void Changed();

// Under the kernel lock.
HANDLE Register(Object* object);
Object* Find(HANDLE handle);
template <class T>
T* FindAs(HANDLE handle) {
    return dynamic_cast<T*>(Find(handle));
}
// Drops one reference; the object goes when the last one does.
void Unref(Object* object);

}  // namespace platform::kernel
