// Measures short spans for the log's timing lines, with sub-millisecond resolution.
#pragma once

#include <chrono>

class PerformanceTimer {
public:
    PerformanceTimer() : start_(std::chrono::steady_clock::now()) {}

    double ElapsedMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};
