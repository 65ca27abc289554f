// Cross-process named objects over flock(2): a presence file held shared by every process that
// has the object open, and an owner file held exclusively by the process that owns it. A
// process that dies lets go of both.
#include "named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/folders.h"

namespace platform {

namespace {

// Object names may hold any character; file names get the safe ones only.
std::string FileBase(const std::string& name) {
    std::string base;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            base += static_cast<char>(c);
        else {
            static const char hex[] = "0123456789abcdef";
            base += '%';
            base += hex[c >> 4];
            base += hex[c & 15];
        }
    }
    return JoinPath(RuntimeFolder(), base);
}

int OpenLockFile(const std::string& path) { return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

}  // namespace

NamedLock::NamedLock(const std::string& name, bool& existed) {
    const std::string base = FileBase(name);
    presence_ = OpenLockFile(base + ".open");
    owner_ = OpenLockFile(base + ".lock");
    existed = false;
    if (presence_ < 0) return;
    // Nobody else has it open when an exclusive lock can be had; then keep a shared one.
    if (flock(presence_, LOCK_EX | LOCK_NB) == 0) {
        flock(presence_, LOCK_SH);
        return;
    }
    existed = true;
    for (int attempt = 0; attempt < 100 && flock(presence_, LOCK_SH | LOCK_NB) != 0; ++attempt) usleep(100);
}

NamedLock::~NamedLock() {
    if (owner_ >= 0) close(owner_);
    if (presence_ >= 0) close(presence_);
}

// Without its lock file (runtime folder not writable) the object is local to the process.
bool NamedLock::TryLock() { return owner_ < 0 || flock(owner_, LOCK_EX | LOCK_NB) == 0; }

void NamedLock::Unlock() {
    if (owner_ >= 0) flock(owner_, LOCK_UN);
}

}  // namespace platform
