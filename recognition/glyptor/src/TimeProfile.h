// The reader's time profile: one line per image read, load and total time, written only to
// the file "MICR_TimeProfile.txt" of the configured debug folder (setting "DebugFolder").
#pragma once

#include <mutex>
#include <string>

class TimeProfile {
public:
    // The process's profile.
    static TimeProfile& Instance();
    // Appends a row (whole milliseconds); a header before the first row, averages after
    // every hundredth.
    void Append(double loadMs, double totalMs);

private:
    std::mutex mutex_;
    long rows_ = 0;
    long loadSum_ = 0;
    long totalSum_ = 0;
};
