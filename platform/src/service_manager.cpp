// Services as lock files of the runtime folder: the file exists once the service was
// registered, and its running process holds an exclusive lock on it.
#include "platform/service_manager.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/folders.h"

namespace platform {

namespace {

// Service names are plain words; anything else cannot name a service.
bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

std::string ServiceFile(const std::string& name) { return JoinPath(RuntimeFolder(), "service." + name); }

}  // namespace

ServiceState QueryServiceState(const std::string& name) {
    if (!ValidName(name)) return ServiceState::NotInstalled;
    const int fd = open(ServiceFile(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ServiceState::NotInstalled : ServiceState::Unavailable;
    ServiceState state = ServiceState::Stopped;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0)
        state = errno == EWOULDBLOCK ? ServiceState::Running : ServiceState::Unavailable;
    close(fd);
    return state;
}

ServiceRegistration::ServiceRegistration(const std::string& name) {
    if (!ValidName(name)) return;
    fd_ = open(ServiceFile(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

ServiceRegistration::~ServiceRegistration() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform
