// The system's service manager, as far as a program asks it whether a service runs: a process
// that provides a service registers it for as long as it runs, and any process of the user can
// ask for its state.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace platform {

enum class ServiceState {
    Running,
    Stopped,       // registered once, not running now
    NotInstalled,  // never registered on this machine
    Unavailable,   // the service manager itself could not be asked
};

// The state of the service `name`.
SORVEL_EXPORT ServiceState QueryServiceState(const std::string& name);

// Marks the calling process as running the service `name` until the object goes.
class SORVEL_EXPORT ServiceRegistration {
public:
    explicit ServiceRegistration(const std::string& name);
    ~ServiceRegistration();
    ServiceRegistration(const ServiceRegistration&) = delete;
    ServiceRegistration& operator=(const ServiceRegistration&) = delete;

    // False when the service could not be registered (it runs elsewhere, or no runtime folder).
    bool Registered() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
