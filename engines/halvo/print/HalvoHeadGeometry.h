// The Halvo scanner's three ink-jet heads: the HP 96-nozzle head at 100 dpi over 2048 columns,
// the HP 51645 head at 200 dpi over 2000 columns (raised to 2016, a multiple of 32) and the
// Olivetti head as the framework has it, and how their columns turn back into millimetres.
#pragma once

#include <cstdint>

#include "print/HeadGeometry.h"

namespace halvo {

// `lines` counts printed lines of 25 rows on the HP 51645 head, 0 for all its rows.
print::HeadGeometry HalvoGeometryOf(print::HeadType type, uint32_t lines);

// Head columns to millimetres: x 254 / 1000 on the HP96 head, x 254 / 2000 on the HP 51645 one
// (the Olivetti head's as the HP96's).
int ColumnsToMillimetres(const print::HeadGeometry& head, int columns);
// Pixels of a text or bitmap to its length in millimetres: pixels x 1000 / dots per metre.
int LengthInMillimetres(const print::HeadGeometry& head, int pixels);

}  // namespace halvo
