// The calling thread's CPU time, for speeds that the machine's other load does not change, and
// that load itself, printed beside the figures.
#pragma once

#include <cstdlib>
#include <ctime>

inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The machine's load average over the last minute, -1 when it cannot be read.
inline double LoadAverage() {
    double load = -1;
    return getloadavg(&load, 1) == 1 ? load : -1;
}
