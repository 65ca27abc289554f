// Request files: existence, trust and content, with one look at the file that is read.
#include "RequestFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

bool Trusted(const struct stat& status) {
    const bool owner = status.st_uid == geteuid() || status.st_uid == 0;
    return S_ISREG(status.st_mode) && owner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

RequestFileState InspectRequestFile(const std::string& path, std::string* text, size_t maxText) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? RequestFileState::Absent : RequestFileState::Ignored;
    if (!Trusted(status)) return RequestFileState::Ignored;
    if (!text || status.st_size == 0) return RequestFileState::Present;
    // The file that is read must be the file that was judged: no link followed, same inode.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return RequestFileState::Present;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_ino != status.st_ino || opened.st_dev != status.st_dev ||
        !Trusted(opened)) {
        close(fd);
        return RequestFileState::Ignored;
    }
    std::vector<char> bytes(maxText);
    size_t length = 0;
    while (length < maxText) {
        const ssize_t n = read(fd, bytes.data() + length, maxText - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    close(fd);
    if (length > 0) {
        // The text ends at its first zero byte, as a terminated text would.
        size_t end = 0;
        while (end < length && bytes[end] != '\0') ++end;
        text->assign(bytes.data(), end);
    }
    return RequestFileState::Present;
}

bool DeleteRequestFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }
