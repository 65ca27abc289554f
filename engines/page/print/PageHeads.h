// The page scanner's ink-jet heads: the HP 96-nozzle head at 100 dpi over 6144 columns (12,288
// bytes of head data), the HP 51645 and Olivetti heads as the Halvo scanner has them; and the
// nearest to the trailing edge that a trailing-edge print may start.
#pragma once

#include <cstdint>

#include "print/HeadGeometry.h"

namespace page {

inline constexpr uint32_t kTrailingMinOffsetMm = 35;

// `lines` counts printed lines of 25 rows on the HP 51645 head, 0 for all its rows.
print::HeadGeometry PageGeometryOf(print::HeadType type, uint32_t lines);

}  // namespace page
