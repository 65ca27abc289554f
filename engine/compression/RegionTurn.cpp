// Region straightening: one pass over the region's rows, reading a snapshot of the source
// rows the turn reaches.
#include "compression/RegionTurn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageView.h"

namespace compression {
namespace {

// Weight in 1/256 of the sample right of (or below) the integer part k of u; a position
// just left of the first sample (k 0, u negative) weighs nothing.
inline int Weight(float u, int k) { return std::max(0, int((u - float(k)) * 256 + 0.5f)); }

}  // namespace

CropRect WholeImageOf(const BYTE* dib) {
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    return CropRect{0, header.height - 1, header.width - 1, 0};
}

int TurnDibRegion(BYTE* dib, float angle, const CropRect& region) {
    ImageView view;
    if (!dib || !MakeImageView(dib, view) || view.channels != 1) return -1;
    if (angle == 0) return 0;
    const int width = view.width, height = view.height;
    const int left = std::max(region.left, 0), right = std::min(region.right, width - 1);
    const int bottom = std::max(region.bottom, 0), top = std::min(region.top, height - 1);
    if (left > right || bottom > top) return 0;

    const float s = float(std::sin(double(angle))), c = float(std::cos(double(angle)));
    const int cx = width / 2, cy = height / 2;
    auto sourceRow = [&](int x, int i) { return float(x - cx) * s + float(i - cy) * c + float(cy); };

    // The source rows the region reads (the row position is affine, so its corners bound
    // it), with a row of margin for rounding; copied before the region is overwritten.
    const float corners[] = {sourceRow(left, bottom), sourceRow(right, bottom), sourceRow(left, top),
                             sourceRow(right, top)};
    const int firstRow = std::clamp(int(std::floor(*std::min_element(std::begin(corners), std::end(corners)))) - 1, 0, height - 1);
    const int lastRow = std::clamp(int(std::ceil(*std::max_element(std::begin(corners), std::end(corners)))) + 2, 0, height - 1);
    std::vector<BYTE> source(size_t(lastRow - firstRow + 1) * size_t(width));
    for (int r = firstRow; r <= lastRow; ++r)
        std::memcpy(&source[size_t(r - firstRow) * width], view.Row(r), size_t(width));

    // Per row, first where every pixel's source lies in the snapshot (-1: outside) and its
    // weights, in a loop the compiler vectorises; then the interpolation, as
    // ((a * 256 + (b - a) * fy) >> 16) with a and b the rows' blends times 256, which is the
    // bilinear sum regrouped.
    const int count = right - left + 1;
    std::vector<int> columns(size_t(count) * 3);
    int* const at = columns.data();
    int* const fx = at + count;
    int* const fy = fx + count;
    for (int i = bottom; i <= top; ++i) {
        const float y = float(i - cy);
        const float ys = y * s, yc = y * c;
        for (int j = 0; j < count; ++j) {
            const float x = float(left + j - cx);
            const float u = x * c - ys + float(cx), v = x * s + yc + float(cy);
            const int k = int(u), r = int(v);
            const bool inside = k >= 0 && k < width - 1 && r >= firstRow && r < lastRow && r < height - 1;
            at[j] = inside ? (r - firstRow) * width + k : -1;
            fx[j] = Weight(u, k);
            fy[j] = Weight(v, r);
        }
        BYTE* out = view.Row(i) + left;
        for (int j = 0; j < count; ++j) {
            if (at[j] < 0) {
                out[j] = 0;
                continue;
            }
            const BYTE* p = &source[size_t(at[j])];
            const int a = p[0] * 256 + (p[1] - p[0]) * fx[j];
            const int b = p[width] * 256 + (p[width + 1] - p[width]) * fx[j];
            out[j] = BYTE((a * 256 + (b - a) * fy[j]) >> 16);
        }
    }
    return 0;
}

}  // namespace compression
