// The throughput window.
#include "model/Throughput.h"

#include <algorithm>

namespace demo {

std::optional<unsigned> CThroughput::Arrival(DWORD now) {
    if (count_ == 0) {
        start_ = now;
        ticks_.fill(now);
    } else {
        std::rotate(ticks_.begin(), ticks_.begin() + 1, ticks_.end());
        ticks_.back() = now;
    }
    const unsigned n = ++count_;
    std::optional<unsigned> rate;
    if (n > 2 && static_cast<int32_t>(now - start_) > 0) {
        const unsigned intervals = n <= 10 ? n - 1 : 9;
        const DWORD mean = (ticks_.back() - ticks_.front()) / intervals;
        // Arrivals within one tick of each other give no rate.
        if (mean > 0) rate = 60000 / mean;
        if (now - last_ > 3000) count_ = 0;
    }
    last_ = now;
    return rate;
}

}  // namespace demo
