// Colour reconstruction of fast-colour rows.
#include "imaging/FastColour.h"

#include <algorithm>
#include <cstring>

#include "imaging/ColourTables.h"

namespace imaging::fastcolour {
namespace {

enum Channel { kBlue = 0, kGreen = 1, kRed = 2 };

// Byte offset of a cycle position's colour inside a blue, green, red pixel.
constexpr int kChannelOfCycle[4] = {kGreen, kRed, kGreen, kBlue};

struct Row {
    const uint8_t* samples;
    int width;
    bool Inside(int x) const { return x >= 0 && x < width; }
    // Mean of the samples at x + a and x + b where both lie inside, else the one inside, else
    // `fallback`.
    int MeanOf(int x, int a, int b, int fallback) const {
        const bool ina = Inside(x + a), inb = Inside(x + b);
        if (ina && inb) return (samples[x + a] + samples[x + b]) >> 1;
        if (ina) return samples[x + a];
        if (inb) return samples[x + b];
        return fallback;
    }
    // The sample one column away, or three columns away on the other side when the first lies
    // outside the row.
    int NearestOf(int x, int near, int fallback) const {
        if (Inside(x + near)) return samples[x + near];
        if (Inside(x - 3 * near)) return samples[x - 3 * near];
        return fallback;
    }
};

bool InEdgeColumns(int x, int width) { return x < 3 || x >= width - 3; }

}  // namespace

void EstimateRow(const uint8_t* samples, uint32_t width, int phase, uint8_t* bgr) {
    const Row row{samples, int(width)};
    for (int x = 0; x < row.width; ++x, bgr += 3) {
        const int cycle = CycleOf(phase, uint32_t(x));
        const int own = samples[x];
        if ((cycle & 1) == 0) {
            // Green: the red sample lies at +1 (cycle 0) or -1 (cycle 2), blue on the other
            // side, each with its second sample three columns away on the far side.
            const int redNear = cycle == 0 ? 1 : -1;
            bgr[kGreen] = uint8_t(own);
            if (InEdgeColumns(x, row.width)) {
                bgr[kRed] = uint8_t(row.NearestOf(x, redNear, own));
                bgr[kBlue] = uint8_t(row.NearestOf(x, -redNear, own));
            } else {
                bgr[kRed] = uint8_t((samples[x + redNear] + samples[x - 3 * redNear]) >> 1);
                bgr[kBlue] = uint8_t((samples[x - redNear] + samples[x + 3 * redNear]) >> 1);
            }
        } else {
            // Red or blue: green at both neighbours, the other colour two columns away.
            const int channel = kChannelOfCycle[cycle];
            bgr[channel] = uint8_t(own);
            bgr[kGreen] = uint8_t(row.MeanOf(x, -1, 1, own));
            bgr[channel == kRed ? kBlue : kRed] = uint8_t(row.MeanOf(x, -2, 2, own));
        }
    }
}

void GreyRow(const uint8_t* samples, const uint8_t* bgr, uint32_t width, int phase, uint8_t* grey) {
    for (uint32_t x = 0; x < width; ++x, bgr += 3) {
        if (IsGreen(phase, x)) grey[x] = samples[x];
        else if (InEdgeColumns(int(x), int(width))) grey[x] = bgr[kGreen];
        else grey[x] = uint8_t(colour::Luminance(bgr[kRed], bgr[kGreen], bgr[kBlue]));
    }
}

CFastColourGreyRows::CFastColourGreyRows(const jpeg::RowLayout& layout, int phase)
    : layout_(layout), phase_(phase), bgr_(size_t(layout.width) * 3) {}

void CFastColourGreyRows::Fill(uint32_t blockRow, uint8_t* plane, size_t stride) {
    for (uint32_t r = 0; r < 8; ++r) {
        uint8_t* row = plane + r * stride;
        const uint32_t y = blockRow * 8 + r;
        if (y >= layout_.height) {  // below the image: repeat the last image row
            std::memcpy(row, row - stride, stride);
            continue;
        }
        const uint8_t* samples = layout_.Row(y);
        EstimateRow(samples, layout_.width, phase_, bgr_.data());
        GreyRow(samples, bgr_.data(), layout_.width, phase_, row);
        jpeg::PadRow(row, layout_.width, stride);
    }
}

CFastColourMcuRows::CFastColourMcuRows(const jpeg::RowLayout& layout, int phase) : layout_(layout), phase_(phase) {}

void CFastColourMcuRows::Fill(uint32_t mcuRow, uint8_t* luma, uint8_t* cb, uint8_t* cr, size_t lumaStride) {
    using namespace colour;
    const uint32_t width = layout_.width;
    const size_t rowBytes = lumaStride * 3;
    bgr_.resize(rowBytes * 16);
    for (uint32_t r = 0; r < 16; ++r) {
        uint8_t* bgr = bgr_.data() + r * rowBytes;
        uint8_t* y = luma + r * lumaStride;
        const uint32_t imageRow = mcuRow * 16 + r;
        if (r > 0 && imageRow >= layout_.height) {  // below the image: repeat the last image row
            std::memcpy(bgr, bgr - rowBytes, rowBytes);
            std::memcpy(y, y - lumaStride, lumaStride);
            continue;
        }
        const uint8_t* samples = layout_.Row(std::min(imageRow, layout_.height - 1));
        EstimateRow(samples, width, phase_, bgr);
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = bgr + 3 * x;
            if (IsGreen(phase_, x)) y[x] = samples[x];
            else if (x < 3) y[x] = p[kGreen];
            else y[x] = uint8_t(Luminance(p[kRed], p[kGreen], p[kBlue]));
        }
        jpeg::PadRow(y, width, lumaStride);
        for (size_t x = width; x < lumaStride; ++x) std::memcpy(bgr + 3 * x, bgr + 3 * (width - 1), 3);
    }
    const size_t chromaStride = lumaStride / 2;
    for (uint32_t r = 0; r < 8; ++r) {
        const uint8_t* top = bgr_.data() + 2 * r * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        for (size_t g = 0; g < chromaStride; ++g) {
            const uint8_t* a = top + 6 * g;
            const uint8_t* b = bottom + 6 * g;
            int mean[3];
            for (int c = 0; c < 3; ++c) mean[c] = g == 0 ? a[c] : (a[c] + a[c + 3] + b[c] + b[c + 3]) >> 2;
            cb[r * chromaStride + g] = uint8_t(128 + CbOffset(mean[kRed], mean[kGreen], mean[kBlue]));
            cr[r * chromaStride + g] = uint8_t(128 + CrOffset(mean[kRed], mean[kGreen], mean[kBlue]));
        }
    }
}

}  // namespace imaging::fastcolour
