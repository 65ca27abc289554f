// The simulated Halvo scanner's historical block: its counters as u32 little-endian words and
// the three counter groups that request 209 resets.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// Group 0 the counters a host reads and resets (processed documents, processed cards, the
// franking counter), group 1 the jam counters, group 2 every counter; the indexes and the
// checksum stay.
void ResetHistoricalCounters(std::vector<uint8_t>& block, uint32_t group);

}  // namespace sim
