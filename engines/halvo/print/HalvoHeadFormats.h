// The Halvo conversion of a one-bit image into HP 51645 head data: 22 little-endian nozzle words
// per column, each image row firing three nozzles through the framework's nozzle table, the odd
// nozzles into the image column's own head column and the even ones 31 columns further on. The
// HP96 and Olivetti conversions are the framework's (print/HeadFormats.h).
#pragma once

#include <cstdint>
#include <span>

#include "print/HeadFormats.h"
#include "print/HeadGeometry.h"
#include "print/PrintBitmap.h"

namespace halvo {

// Which nozzles of a row's three fire: mode 1 only the selected one, 3 or 255 all three, any
// other mode all but the selected one.
struct NozzleSelection {
    uint8_t mode = 255;
    uint8_t selected = 0;  // 0 to 2
};
print::NozzleControl NozzleControlOf(const NozzleSelection& nozzles);

struct HP51645Placement {
    int positionMm = 0;
    bool overwrite = false;  // the image's nozzles lose what they held first, their drops taken back
    bool rowsInUse = false;  // the image is as high as the rows in use, placed at `rowOffset`
    int rowOffset = 0;
};

// False when the image is refused: not one bit per pixel, no image size, not as high as the rows
// in use (or the head's 100 rows), or past the head's last row at the row offset; the block is
// untouched then. An image starting beyond the head draws nothing. `dots` (optional) gains the
// drops set; `endMm` (optional) receives the end of the last column with ink.
bool FormatHP51645Bitmap(const print::HeadGeometry& head, const NozzleSelection& nozzles, std::span<uint8_t> block,
                         const print::PrintBitmap& image, const HP51645Placement& at, uint32_t* dots, int* endMm);

}  // namespace halvo
