// Region straightening: one pass over each region's rows, reading a snapshot of the source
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

int TurnDibRegions(BYTE* dib, float angle, std::span<const CropRect> regions) {
    ImageView view;
    if (!dib || !MakeImageView(dib, view) || view.channels != 1) return -1;
    if (angle == 0) return 0;
    const int width = view.width, height = view.height;
    const float s = float(std::sin(double(angle))), c = float(std::cos(double(angle)));
    const int cx = width / 2, cy = height / 2;

    // The regions clipped to the image, and the source rows they read (the row position is
    // affine, so a region's corners bound it), with a row of margin for rounding; those rows
    // are copied once, before any region is overwritten.
    auto sourceRow = [&](int x, int i) { return float(x - cx) * s + float(i - cy) * c + float(cy); };
    std::vector<CropRect> clipped;
    int firstRow = height, lastRow = -1, widest = 0;
    for (const CropRect& region : regions) {
        const CropRect r{std::max(region.left, 0), std::min(region.top, height - 1), std::min(region.right, width - 1),
                         std::max(region.bottom, 0)};
        if (r.left > r.right || r.bottom > r.top) continue;
        clipped.push_back(r);
        const float corners[] = {sourceRow(r.left, r.bottom), sourceRow(r.right, r.bottom), sourceRow(r.left, r.top),
                                 sourceRow(r.right, r.top)};
        const auto [low, high] = std::minmax_element(std::begin(corners), std::end(corners));
        firstRow = std::min(firstRow, std::clamp(int(std::floor(*low)) - 1, 0, height - 1));
        lastRow = std::max(lastRow, std::clamp(int(std::ceil(*high)) + 2, 0, height - 1));
        widest = std::max(widest, r.right - r.left + 1);
    }
    if (clipped.empty()) return 0;
    std::vector<BYTE> source(size_t(lastRow - firstRow + 1) * size_t(width));
    for (int r = firstRow; r <= lastRow; ++r)
        std::memcpy(&source[size_t(r - firstRow) * width], view.Row(r), size_t(width));

    // Per row, first where every pixel's source lies in the snapshot (-1: outside) and its
    // weights, in a loop the compiler vectorises; then the interpolation, as
    // ((a * 256 + (b - a) * fy) >> 16) with a and b the rows' blends times 256, which is the
    // bilinear sum regrouped.
    std::vector<int> columns(size_t(widest) * 3);
    int* const at = columns.data();
    int* const fx = at + widest;
    int* const fy = fx + widest;
    for (const CropRect& region : clipped) {
        const int count = region.right - region.left + 1;
        for (int i = region.bottom; i <= region.top; ++i) {
            const float y = float(i - cy);
            const float ys = y * s, yc = y * c;
            for (int j = 0; j < count; ++j) {
                const float x = float(region.left + j - cx);
                const float u = x * c - ys + float(cx), v = x * s + yc + float(cy);
                const int k = int(u), r = int(v);
                const bool inside = k >= 0 && k < width - 1 && r >= firstRow && r < lastRow && r < height - 1;
                at[j] = inside ? (r - firstRow) * width + k : -1;
                fx[j] = Weight(u, k);
                fy[j] = Weight(v, r);
            }
            BYTE* out = view.Row(i) + region.left;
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
    }
    return 0;
}

}  // namespace compression
