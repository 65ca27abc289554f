// The session log file's lines.
#include "nimbro/IQALogger.h"

#include <ctime>

// Appends time-stamped lines to one log file, which Start opens and Stop closes; Write drops a
// line unless Wants accepts its level.
void CIQALogger::Start(const std::string& path) {
    Stop();
    auto stream = std::make_shared<std::ofstream>(path, std::ios::out | std::ios::app);
    // If the file cannot be opened, logging stays off and the caller is not told.
    if (!stream->is_open()) return;
    stream_ = std::move(stream);
    on_ = true;
}

void CIQALogger::Stop() {
    on_ = false;
    if (stream_) stream_->close();
    stream_.reset();
}

void CIQALogger::Write(std::string_view tag, uint32_t level, std::string_view message) const {
    if (!Wants(level)) return;
    static constexpr const char* kNames[] = {"Debug", "Info", "Warning", "Error"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ofstream& out = *stream_;
    out << local.tm_mday << '.' << local.tm_mon + 1 << '.' << local.tm_year + 1900 << ':' << local.tm_hour << '.'
        << local.tm_min << '.' << local.tm_sec << ':' << tag << ':' << (level < 4 ? kNames[level] : "") << ':'
        << message << '\n';
    // Flushed line by line, so the log is complete up to a crash.
    out.flush();
}
