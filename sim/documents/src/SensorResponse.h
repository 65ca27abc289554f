// What the scanner's sensor makes of the light it is given: its exposure, its noise, pixels
// that read black or a stuck grey along the whole side, and the blur of its optics.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/DocumentDescription.h"

namespace documents {

class SensorResponse {
public:
    // The sensor's response: black at `blackLevel`, full reflectance `span` above it.
    SensorResponse(const ImageDefects& defects, uint32_t dpi, float blackLevel);

    // The level read by sensor pixel `row` (0 the first) for the level `seen` it is shown,
    // before noise.
    float Level(uint32_t row, float seen) const {
        const Row& r = row < rows_.size() ? rows_[row] : normal_;
        return r.gain * seen + r.offset;
    }
    float Noise() const { return noise_; }

    // Blurs a face's levels (`width` x `height`, row after row) as the optics do at `dpi`.
    void Blur(std::vector<float>& plane, int width, int height, double dpi) const;

private:
    struct Row {
        float gain, offset;
    };
    Row normal_;
    std::vector<Row> rows_;  // the rows up to the last streak; the others read normally
    float noise_;
    double blurMm_;
};

}  // namespace documents
