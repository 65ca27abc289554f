// The heads' geometry table.
#include "print/HeadGeometry.h"

#include <algorithm>

namespace print {

namespace {

int RaisedToWords(int columns) { return (columns + 31) / 32 * 32; }

}  // namespace

HeadGeometry GeometryOf(HeadType type, uint32_t lines) {
    HeadGeometry g;
    switch (type) {
        case HeadType::HP51645:
            g.type = type;
            g.rows = 100;
            g.rowsUsed = lines == 0 ? 100 : static_cast<int>(std::min<uint32_t>(lines, 4) * kRowsPerLine);
            g.bytesPerColumn = 44;
            g.columns = RaisedToWords(3600);
            g.dotsPerMetre = 7874;
            g.multiRow = true;
            break;
        case HeadType::Olivetti:
            g.type = type;
            g.rows = 75;
            g.rowsUsed = 75;
            g.bytesPerColumn = 10;
            g.columns = RaisedToWords(1500);
            g.dotsPerMetre = 5905;
            g.multiRow = true;
            break;
        case HeadType::HP96:
        default: break;
    }
    return g;
}

}  // namespace print
