// The counter groups of the simulated historical block.
#include "halvo/sim/HalvoHistoricalRecord.h"

#include <algorithm>
#include <initializer_list>

namespace sim {

namespace {

constexpr uint32_t kFirstCounter = 4;
constexpr uint32_t kCountersEnd = 144;  // after Skewed Docs and the two words beside it

void Clear(std::vector<uint8_t>& block, uint32_t offset) {
    if (offset + 4 <= block.size()) std::fill_n(block.begin() + offset, 4, 0);
}

}  // namespace

void ResetHistoricalCounters(std::vector<uint8_t>& block, uint32_t group) {
    switch (group) {
        case 0:
            for (uint32_t offset : {4u, 8u, 36u}) Clear(block, offset);
            break;
        case 1:
            for (uint32_t offset : {20u, 24u, 132u}) Clear(block, offset);
            for (uint32_t offset = 68; offset <= 116; offset += 4) Clear(block, offset);
            break;
        case 2:
            for (uint32_t offset = kFirstCounter; offset < kCountersEnd; offset += 4) Clear(block, offset);
            break;
        default: break;
    }
}

}  // namespace sim
