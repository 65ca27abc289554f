// A session's own log file: lines of the form
//   7.3.2014:9.5.2:Evaluate:Info:Undersized Image defect not Present
// written while logging is on and the line's level reaches the threshold.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

enum IQA_LogLevel : uint32_t { IQA_LOG_DEBUG = 0, IQA_LOG_INFO = 1, IQA_LOG_WARNING = 2, IQA_LOG_ERROR = 3 };

class CIQALogger {
public:
    // Opens `path` for appending; logging is on when it opened. A log already open is closed
    // first.
    void Start(const std::string& path);
    // Switches logging off and closes the file.
    void Stop();
    void SetLevel(uint8_t level) { level_ = level; }
    uint8_t Level() const { return level_; }
    bool On() const { return on_; }

    // True when a line of `level` would be written, so that callers format only then.
    bool Wants(uint32_t level) const { return on_ && level >= level_ && stream_ && stream_->is_open(); }
    void Write(std::string_view tag, uint32_t level, std::string_view message) const;

private:
    // Copies share the file; it closes when the session's own logger stops.
    std::shared_ptr<std::ofstream> stream_;
    bool on_ = false;
    uint8_t level_ = IQA_LOG_INFO;
};
