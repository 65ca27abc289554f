// The Halvo HP 51645 conversion.
#include "halvo/print/HalvoHeadFormats.h"

#include <algorithm>

#include "halvo/print/HalvoHeadGeometry.h"
#include "print/NozzleTable.h"

namespace halvo {

namespace {

// The even nozzles of an image column sit this many head columns after its odd ones.
constexpr int kEvenNozzleShift = 31;

}  // namespace

print::NozzleControl NozzleControlOf(const NozzleSelection& nozzles) {
    print::NozzleControl c;
    c.dotPattern = 255;
    c.rotation = static_cast<uint8_t>(nozzles.selected % 3);
    c.quality = nozzles.mode == 1 ? 1 : nozzles.mode == 3 || nozzles.mode == 255 ? 255 : 2;
    return c;
}

bool FormatHP51645Bitmap(const print::HeadGeometry& head, const NozzleSelection& nozzles, std::span<uint8_t> block,
                         const print::PrintBitmap& image, const HP51645Placement& at, uint32_t* dots, int* endMm) {
    const int expected = at.rowsInUse ? head.rowsUsed : head.rows;
    const int rowOffset = at.rowsInUse ? at.rowOffset : 0;
    if (block.empty() || image.Header().bitCount != 1 || image.Header().imageSize == 0 || image.Height() != expected ||
        rowOffset < 0 || rowOffset + image.Height() > head.rows)
        return false;
    const int x0 = head.MillimetresToColumns(at.positionMm);
    if (x0 < 0) return false;
    if (x0 >= head.columns) return true;
    uint32_t scratch = 0;
    uint32_t& counter = dots != nullptr ? *dots : scratch;
    const print::NozzleControl control = NozzleControlOf(nozzles);
    const int count = std::min(head.columns, image.Width());
    uint32_t counted = 0;
    int lastInk = -1;
    print::HP51645ColumnWords even, odd;
    for (int c = 0; c < count; ++c) {
        print::GatherHP51645Column(control, image, c, rowOffset, 0, 1, even, odd);
        uint32_t written =
            print::WriteHP51645Column(head, block, x0 + c, odd, print::kOddNozzleMask, at.overwrite, counter);
        written += print::WriteHP51645Column(head, block, x0 + c + kEvenNozzleShift, even, print::kEvenNozzleMask,
                                             at.overwrite, counter);
        counted += written;
        if (written != 0) lastInk = c;
    }
    counter += counted;
    if (endMm != nullptr && lastInk >= 0) *endMm = ColumnsToMillimetres(head, lastInk + x0);
    return true;
}

}  // namespace halvo
