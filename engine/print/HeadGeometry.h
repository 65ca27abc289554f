// The three ink-jet heads and the byte image each one takes: rows of nozzles, the rows a print
// uses, the bytes of one column, the columns of a document and the dot pitch along it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace print {

enum class HeadType : uint32_t { HP96 = 0, HP51645 = 1, Olivetti = 2 };

inline constexpr int kRowsPerLine = 25;  // rows of one printed line of the multi-line head

struct HeadGeometry {
    HeadType type = HeadType::HP96;
    int rows = 12;
    int rowsUsed = 12;
    int bytesPerColumn = 2;
    int columns = 2048;  // a multiple of 32
    int dotsPerMetre = 3780;
    bool multiRow = false;

    size_t BufferBytes() const { return static_cast<size_t>(bytesPerColumn) * static_cast<size_t>(columns); }
    // Millimetres along the document to head columns, in whole numbers.
    int MillimetresToColumns(int mm) const { return static_cast<int>(static_cast<int64_t>(mm) * dotsPerMetre / 1000); }
    // Pixels along the document to millimetres, rounded: (pixels x 10000 / dots per metre + 5) / 10.
    int PixelsToMillimetres(int pixels) const {
        return static_cast<int>((static_cast<int64_t>(pixels) * 10000 / dotsPerMetre + 5) / 10);
    }
};

// The geometry of head type `type` (an unknown type is the HP96 head). `lines` counts printed
// lines of 25 rows on the HP 51645 head, 0 for all its rows; more rows than the head has are
// never used.
HeadGeometry GeometryOf(HeadType type, uint32_t lines);

}  // namespace print
