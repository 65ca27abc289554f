// The Halvo heads' geometry.
#include "halvo/print/HalvoHeadGeometry.h"

namespace halvo {

namespace {

constexpr int kHP96DotsPerMetre = 3937;
constexpr int kHP51645Columns = 2016;  // 2000 raised to a multiple of 32

}  // namespace

print::HeadGeometry HalvoGeometryOf(print::HeadType type, uint32_t lines) {
    print::HeadGeometry g = print::GeometryOf(type, lines);
    switch (g.type) {
        case print::HeadType::HP96: g.dotsPerMetre = kHP96DotsPerMetre; break;
        case print::HeadType::HP51645: g.columns = kHP51645Columns; break;
        case print::HeadType::Olivetti: break;
    }
    return g;
}

int ColumnsToMillimetres(const print::HeadGeometry& head, int columns) {
    const int64_t scale = head.type == print::HeadType::HP51645 ? 2000 : 1000;
    return static_cast<int>(static_cast<int64_t>(columns) * 254 / scale);
}

int LengthInMillimetres(const print::HeadGeometry& head, int pixels) {
    return static_cast<int>(static_cast<int64_t>(pixels) * 1000 / head.dotsPerMetre);
}

}  // namespace halvo
