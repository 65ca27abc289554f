// Per-row background comparison of a Halvo side: background and threshold, the side columns
// in three bands, the top by three probes, the trim and the phase.
#include "halvo/images/HalvoEdgeDetection.h"

#include <algorithm>
#include <vector>

#include "imaging/Dib.h"

namespace halvo {

namespace {

constexpr int kBackgroundPixels = 16;
constexpr int kCentrePixels = 32;
constexpr int kBandRows = 32;
constexpr int kProbePixels = 16;

struct SideImage {
    const BYTE* pixels;
    int width, height;
    size_t stride;
    const BYTE* Row(int r) const { return pixels + size_t(r) * stride; }
};

// Whether every read of the search lies inside the image: the background at W - 17, the 32
// centre pixels at W / 2, the bands' last rows (the probes then fit as well).
bool FitsSearch(const SideImage& side) {
    return side.width / 2 + kCentrePixels <= side.width && 3 * (side.height / 4) + kBandRows <= side.height;
}

struct Background {
    std::vector<int> level;  // per row
    int threshold = 0;
};

Background MeasureBackground(const SideImage& side, bool front) {
    Background bg;
    bg.level.resize(size_t(side.height));
    const int first = front ? side.width - 17 : 0;
    uint64_t total = 0, centreTotal = 0;
    for (int r = 0; r < side.height; ++r) {
        const BYTE* row = side.Row(r);
        unsigned sum = 0;
        for (int i = 0; i < kBackgroundPixels; ++i) sum += row[first + i];
        bg.level[size_t(r)] = int(sum / kBackgroundPixels);
        total += unsigned(bg.level[size_t(r)]);
        if (r < side.height / 2) {
            unsigned centre = 0;
            for (int i = 0; i < kCentrePixels; ++i) centre += row[side.width / 2 + i];
            centreTotal += centre / kCentrePixels;
        }
    }
    const uint64_t fromCentre = centreTotal / uint64_t(side.height / 2) * 20 / 100;
    bg.threshold = int(std::max<uint64_t>({fromCentre, total / uint64_t(side.height), 10}));
    return bg;
}

// The raw phase: the index, modulo g, of the last of the first 2g bytes whose lowest bit is
// clear, when at least two are.
int ReadPhase(const SideImage& side, int g) {
    int marked = 0, phase = 0;
    for (int k = 0; k < 2 * g; ++k) {
        if (side.pixels[k] & 1) continue;
        ++marked;
        if (marked >= 2) phase = k % g;
    }
    return phase;
}

int PhaseAt(int phase, int left, int g, bool front) {
    if (g == 4) return FastColourPhaseAt(phase, left);
    int i = ((left - phase) % 3 + 3) % 3;
    if (i != 0) i = 3 - i;
    return front ? i : i + 1;
}

int Excess(const SideImage& side, const Background& bg, int row, int column) {
    return std::max(0, int(side.Row(row)[column]) - bg.level[size_t(row)]);
}

bool IsDocumentColumn(const SideImage& side, const Background& bg, int column) {
    const int h = side.height / 4;
    int best = 0;
    for (int start : {h, 2 * h, 3 * h}) {
        int sum = 0;
        for (int r = start; r < start + kBandRows; ++r) sum += Excess(side, bg, r, column);
        best = std::max(best, sum / kBandRows);
    }
    return bg.threshold < best;
}

// The highest row whose 16 pixels from `first` stand out, or 0 when none does.
int ProbeTop(const SideImage& side, const Background& bg, int first) {
    for (int r = side.height - 1; r >= 0; --r) {
        int sum = 0;
        for (int i = 0; i < kProbePixels; ++i) sum += Excess(side, bg, r, first + i);
        if (bg.threshold < sum / kProbePixels) return r;
    }
    return 0;
}

}  // namespace

int DetectDocumentEdges(const BYTE* image, DocumentRectangle* rect, int32_t* colourPhase, int groupSize, bool front,
                        uint32_t /*documentType*/) {
    if (!image) return kEdgesNoImage;
    if (!rect) return kEdgesNoRectangle;
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image);
    if (header.bitCount != 8 || header.width <= 0 || header.height <= 0) return kEdgesNoImage;
    const SideImage side{image + imaging::kDibHeaderSize + imaging::PaletteSize(8), header.width, header.height,
                         header.imageSize / uint32_t(header.height)};
    const int g = groupSize == 3 ? 3 : 4;
    *rect = {0, side.height, side.width, 0};
    if (colourPhase) *colourPhase = 0;
    if (side.stride < size_t(side.width) || !FitsSearch(side)) return kEdgesNoImage;

    const int phase = ReadPhase(side, g);
    if (colourPhase) *colourPhase = PhaseAt(phase, 0, g, front);
    const Background bg = MeasureBackground(side, front);
    const int w = side.width, middle = w / 2;
    int left = 0;
    while (left < middle && !IsDocumentColumn(side, bg, left)) ++left;
    int right = w - 1;
    while (right >= middle && !IsDocumentColumn(side, bg, right)) --right;
    if (left >= middle || right < middle) return kEdgeMissing;
    const int top = std::max({ProbeTop(side, bg, left), ProbeTop(side, bg, right - kProbePixels),
                              ProbeTop(side, bg, left + (right - left) / 2)});
    if (top == 0) return kEdgeMissing;

    DocumentRectangle found{left, top, right, 0};
    TrimRectangleToEights(found);
    *rect = found;
    if (colourPhase) *colourPhase = PhaseAt(phase, found.left, g, front);
    return kEdgesFound;
}

}  // namespace halvo
