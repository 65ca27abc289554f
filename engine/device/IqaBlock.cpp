// Bounded reads of a document's image-quality block.
#include "device/IqaBlock.h"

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
