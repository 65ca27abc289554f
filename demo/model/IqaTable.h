// The image-quality settings of a device page: for each of the four images (Front1, Front2,
// Rear1, Rear2) 63 entries {test, kind, value}. Kind 0 is the test's switch (1 on, 2 off),
// kinds 1 to 8 its thresholds.
#pragma once

#include <array>
#include <cstdint>

namespace demo {

struct IqaEntry {
    int32_t test;
    int32_t kind;
    int32_t value;
};

inline constexpr int kIqaEntries = 63;
inline constexpr int kIqaSlots = 4;
using IqaTable = std::array<IqaEntry, kIqaEntries>;
using IqaTables = std::array<IqaTable, kIqaSlots>;

// The default table: every test off, with its standard thresholds.
const IqaTable& DefaultIqaTable();

}  // namespace demo
