// Bounded reads of a document's image-quality block.
#include "device/IqaBlock.h"

#include <cmath>
#include <cstring>

bool IqaBlock::Result(uint32_t slot, uint32_t test, int32_t* out) const {
    if (!out || slot >= kSlots || test == 0 || test > kTests) return false;
    *out = slots[slot].results[test - 1];
    return true;
}

bool IqaBlock::Value(uint32_t slot, uint32_t index, int32_t* out) const {
    if (!out || slot >= kSlots || index >= kValues) return false;
    *out = slots[slot].values[index];
    return true;
}

void IqaBlock::Store(uint32_t slot, const uint8_t* block) {
    if (slot >= kSlots || !block) return;
    uint32_t words[57];
    std::memcpy(words, block, sizeof words);
    Slot& s = slots[slot];
    for (uint32_t i = 0; i < 30; ++i) s.values[i] = static_cast<int32_t>(words[i]);
    for (uint32_t i = 30; i < 34; ++i) s.values[i] = static_cast<int32_t>(words[i + 2]);
    float value34 = 0;
    std::memcpy(&value34, &words[36], sizeof value34);
    s.values[34] = std::isfinite(value34) ? static_cast<int32_t>(value34) : 0;
    s.values[35] = static_cast<int32_t>(words[37]);
    s.values[36] = static_cast<int32_t>(words[38]);
    // Results in test order 1 to 11, 13, (12 and 14 reserved), 15 to 18.
    for (uint32_t test = 1; test <= 11; ++test) s.results[test - 1] = static_cast<int32_t>(words[38 + test]);
    s.results[12] = static_cast<int32_t>(words[50]);
    s.results[11] = s.results[13] = 0;
    for (uint32_t test = 15; test <= 18; ++test) s.results[test - 1] = static_cast<int32_t>(words[38 + test - 2]);
    s.analysed = true;
}
