// Mosaic demosaicing and line-pair splitting.
#include "imaging/ScanLayouts.h"

#include <algorithm>
#include <vector>

#include "imaging/ColourTables.h"

namespace {

enum Colour { kGreen, kRed, kBlue };

Colour ColourOfPhase(int phase) { return (phase & 1) == 0 ? kGreen : phase == 1 ? kRed : kBlue; }

// The colours of one pixel column of a mosaic scan: each row's own sample, the others from
// the rows one away (green rows) or from both rows around them at the right distance (red and
// blue rows); near the first and last rows only the rows that exist count, a green row
// missing its one-away neighbour taking the row three away instead.
class MosaicColumn {
public:
    MosaicColumn(const BYTE* scan, int width, int rows, int firstPhase)
        : scan_(scan), width_(width), rows_(rows), firstPhase_(firstPhase) {}

    // Blue, green and red of row `y` at column `x`.
    void Colours(int y, int x, int bgr[3]) const {
        const int phase = (firstPhase_ + y) & 3;
        int values[3];  // by Colour
        const Colour own = ColourOfPhase(phase);
        values[own] = At(y, x);
        if (own == kGreen) {
            // The next row and the previous one carry red and blue.
            const Colour next = ColourOfPhase((phase + 1) & 3), previous = ColourOfPhase((phase + 3) & 3);
            values[next] = Nearest(y, x, +1);
            values[previous] = Nearest(y, x, -1);
        } else {
            values[kGreen] = MeanAround(y, x, 1);
            values[own == kRed ? kBlue : kRed] = MeanAround(y, x, 2);
        }
        bgr[0] = values[kBlue];
        bgr[1] = values[kGreen];
        bgr[2] = values[kRed];
    }

private:
    int At(int y, int x) const { return scan_[size_t(y) * width_ + x]; }
    bool Inside(int y) const { return y >= 0 && y < rows_; }
    // The sample one row away in `direction`, or three rows the other way when that row is
    // outside the scan.
    int Nearest(int y, int x, int direction) const {
        if (Inside(y + direction)) return At(y + direction, x);
        if (Inside(y - 3 * direction)) return At(y - 3 * direction, x);
        return At(y, x);
    }
    int MeanAround(int y, int x, int distance) const {
        const bool above = Inside(y - distance), below = Inside(y + distance);
        if (above && below) return (At(y - distance, x) + At(y + distance, x)) >> 1;
        if (above) return At(y - distance, x);
        if (below) return At(y + distance, x);
        return At(y, x);
    }

    const BYTE* scan_;
    int width_, rows_, firstPhase_;
};

int FirstPhase(int startPhase, int phaseOffset) {
    int phase = (startPhase - phaseOffset) % 4;
    if (phase < 0) phase += 4;
    return phase;
}

template <typename Store>
int Demosaic(const BYTE* scan, int width, int rows, BYTE* out, int startPhase, int phaseOffset, int bytesPerPixel,
             Store store) {
    if (!scan || !out || width <= 0 || rows <= 0) return -1;
    const MosaicColumn column(scan, width, rows, FirstPhase(startPhase, phaseOffset));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            int bgr[3];
            column.Colours(y, x, bgr);
            store(out + (size_t(y) * width + x) * bytesPerPixel, bgr);
        }
    return width * rows * bytesPerPixel;
}

uint8_t Clamp(int value) { return uint8_t(std::clamp(value, 0, 255)); }

}  // namespace

int DemosaicToGray(const BYTE* scan, int width, int rows, BYTE* out, int startPhase, int phaseOffset) {
    return Demosaic(scan, width, rows, out, startPhase, phaseOffset, 1, [](BYTE* to, const int bgr[3]) {
        *to = Clamp(imaging::colour::Luminance(bgr[2], bgr[1], bgr[0]));
    });
}

int DemosaicToRgb(const BYTE* scan, int width, int rows, BYTE* out, int startPhase, int phaseOffset) {
    using namespace imaging::colour;
    return Demosaic(scan, width, rows, out, startPhase, phaseOffset, 3, [](BYTE* to, const int bgr[3]) {
        const int luma = Luminance(bgr[2], bgr[1], bgr[0]);
        const int cb = CbOffset(bgr[2], bgr[1], bgr[0]) + 128;
        const int cr = CrOffset(bgr[2], bgr[1], bgr[0]) + 128;
        to[0] = Clamp(luma + (kBlueFromCb[cb] >> 12));
        to[1] = Clamp(luma - (kGreenFromCr[cr] >> 12) - (kGreenFromCb[cb] >> 12));
        to[2] = Clamp(luma + (kRedFromCr[cr] >> 12));
    });
}

int SplitLinePairs(const BYTE* scan, int width, int rows, BYTE* out, int startFlag, int dpi) {
    if (!scan || !out) return -1;
    const int pairs = rows / 2;
    if (width <= 0 || pairs < 1) return -4;
    const int kept = (startFlag & 1) ? 0 : 1;  // row of each pair that carries the channel
    const bool half = dpi == 100;
    auto sample = [&](int pair, int x) { return scan[size_t(2 * pair + kept) * width + x]; };
    for (int x = 0; x < width; x += half ? 2 : 1)
        for (int pair = 0; pair < pairs; ++pair) {
            const bool last = pair == pairs - 1;
            if (last && !(startFlag & 1)) continue;
            if (half) {
                out[size_t(pair) * width + x] = sample(pair, x);
                continue;
            }
            out[size_t(2 * pair) * width + x] = sample(pair, x);
            if (!last) out[size_t(2 * pair + 1) * width + x] = BYTE((sample(pair, x) + sample(pair + 1, x)) >> 1);
        }
    return width * rows;
}
