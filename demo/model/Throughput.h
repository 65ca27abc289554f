// The device page's throughput figure: documents per minute over the last ten arrivals.
#pragma once

#include <array>
#include <optional>

#include "platform/wintypes.h"

namespace demo {

class CThroughput {
public:
    // Counts an arrival at tick `now`; the rate to show, when there is one. A measurement
    // starts afresh after an arrival that came more than 3 seconds after the one before it.
    std::optional<unsigned> Arrival(DWORD now);
    // Starts a new measurement (a new feeding run).
    void Reset() { count_ = 0; }

private:
    unsigned count_ = 0;
    std::array<DWORD, 10> ticks_{};
    DWORD start_ = 0;
    DWORD last_ = 0;
};

}  // namespace demo
