// Log-file output with a size limit and a fixed number of rolled copies.
#pragma once

#include <cstdint>
#include <string>

class FileRotator {
public:
    // Opens `path` for appending.
    FileRotator(int32_t maxSize, const std::string& path, int32_t maxFiles);
    virtual ~FileRotator();
    FileRotator(const FileRotator&) = delete;
    FileRotator& operator=(const FileRotator&) = delete;

    // Rolls the file first when it has reached the maximum size, then appends one line.
    void Write(const char* timeStamp, const char* line);

    // The name of the n-th rolled copy: base, '-', n zero-padded, extension.
    std::string RolledName(int n) const;

private:
    void Roll();

    int fd_ = -1;
    int32_t maxSize_;
    std::string path_;
    std::string base_;
    std::string extension_;
    int32_t maxFiles_;
    int digits_;
};
