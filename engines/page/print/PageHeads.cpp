// The page scanner's heads' geometry.
#include "page/print/PageHeads.h"

#include "halvo/print/HalvoHeadGeometry.h"

namespace page {

namespace {

constexpr int kHP96Columns = 6144;

}  // namespace

print::HeadGeometry PageGeometryOf(print::HeadType type, uint32_t lines) {
    print::HeadGeometry g = halvo::HalvoGeometryOf(type, lines);
    if (g.type == print::HeadType::HP96) g.columns = kHP96Columns;
    return g;
}

}  // namespace page
