// Size-limited log file with rolled copies named base-N.ext.
#include "common/FileRotator.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/debug_output.h"

namespace {

// Writes log lines to one file and starts it afresh once it has reached its size limit, keeping
// numbered copies of the old contents. Write tests the size before a line, closes the full file,
// lets Roll copy it to a free number or in place of the oldest copy, and reopens it empty. The
// descriptor fd_ is used without a lock, so calls from several threads must be kept apart by the
// caller.
int OpenAppend(const std::string& path, bool truncate) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
}

void DebugPrint(const char* format, const char* name, unsigned a = 0, unsigned b = 0) {
    char text[600];
    std::snprintf(text, sizeof text, format, name, a, b);
    OutputDebugString(text);
}

}  // namespace

FileRotator::FileRotator(int32_t maxSize, const std::string& path, int32_t maxFiles)
    : maxSize_(maxSize), path_(path), maxFiles_(maxFiles) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot in a folder name starts no extension: "/var/log.d/app" gets an empty one, while
    // "/var/log/app.log" is split into "/var/log/app" and ".log".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        base_ = path;
    } else {
        base_ = path.substr(0, dot);
        extension_ = path.substr(dot);
    }
    // Width of the zero padding: with 50 files the powers 1 and 10 lie below 50, so it is 2 and
    // copy 7 is named base-07.ext.
    digits_ = 0;
    if (maxFiles > 1)
        for (long long power = 1; power < maxFiles; power *= 10) ++digits_;
    fd_ = OpenAppend(path_, false);
}

FileRotator::~FileRotator() {
    if (fd_ >= 0) close(fd_);
}

std::string FileRotator::RolledName(int n) const {
    char number[16];
    std::snprintf(number, sizeof number, "%0*d", digits_, n);
    return base_ + "-" + number + extension_;
}

// Copies instead of renaming, so path_ stays in place for Write to truncate. The error_code
// overloads keep a failed file operation from throwing.
void FileRotator::Roll() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int n = 1; n <= maxFiles_; ++n) {
        const std::string name = RolledName(n);
        if (fs::exists(name, ec)) continue;
        fs::copy_file(path_, name, ec);
        DebugPrint("FileRotator: new LOG file created '%s' (%u/%u) \n", name.c_str(), static_cast<unsigned>(n),
                   static_cast<unsigned>(maxFiles_));
        return;
    }
    // Every copy exists: the oldest (the lowest number on a tie) gives way.
    std::string oldest;
    timespec oldestTime{};
    for (int n = 1; n <= maxFiles_; ++n) {
        const std::string name = RolledName(n);
        struct stat st {};
        if (stat(name.c_str(), &st) != 0) continue;
        if (oldest.empty() || st.st_mtim.tv_sec < oldestTime.tv_sec ||
            (st.st_mtim.tv_sec == oldestTime.tv_sec && st.st_mtim.tv_nsec < oldestTime.tv_nsec)) {
            oldest = name;
            oldestTime = st.st_mtim;
        }
    }
    if (oldest.empty()) return;
    // copy_file without an overwrite option fails on an existing target, so the old copy has to go
    // first.
    fs::remove(oldest, ec);
    fs::copy_file(path_, oldest, ec);
    DebugPrint("FileRotator: new LOG file created '%s' (overwriting old version)\n", oldest.c_str());
}

// A file can pass the limit by its last line: at 990 of 1000 bytes a 50-byte line still goes in,
// and the next call rolls. A maxSize_ of 0 turns rolling off.
void FileRotator::Write(const char* timeStamp, const char* line) {
    if (maxSize_ != 0 && fd_ >= 0) {
        struct stat st {};
        if (fstat(fd_, &st) != 0 || st.st_size >= maxSize_) {
            close(fd_);
            fd_ = -1;
            if (maxFiles_ < 1) DebugPrint("FileRotator: roll current LOG file '%s'\n", path_.c_str());
            else Roll();
            fd_ = OpenAppend(path_, true);
        }
    }
    if (fd_ < 0) return;
    // One write per line, so lines of other processes never land inside it.
    iovec parts[3] = {{const_cast<char*>(timeStamp), std::strlen(timeStamp)},
                      {const_cast<char*>(line), std::strlen(line)},
                      {const_cast<char*>("\n"), 1}};
    if (writev(fd_, parts, 3) < 0) return;
}
