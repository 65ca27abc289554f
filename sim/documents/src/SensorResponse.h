// What the scanner's sensor makes of the light it is given: its exposure, its noise, samples
// that read black at random, pixels that read black or a stuck grey along the whole side, and
// the blur of its optics.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/DocumentDescription.h"

namespace documents {

class SensorResponse {
public:
    // The sensor's response for pixels `dpi` to the inch across the track and `columnsPerInch`
    // lines along it, black at `blackLevel`.
    SensorResponse(const ImageDefects& defects, uint32_t dpi, uint32_t columnsPerInch, float blackLevel);

    // The level read by sensor pixel `row` (0 the first) for the level `seen` it is shown,
    // before noise.
    float Level(uint32_t row, float seen) const {
        const Row& r = row < rows_.size() ? rows_[row] : normal_;
        return r.gain * seen + r.offset;
    }
    float Noise() const { return noise_; }
    float Black() const { return black_; }

    // Whether some samples read black at random; a sample does when the standard normal value
    // drawn for it lies below SpeckThreshold().
    bool Specks() const { return specks_; }
    float SpeckThreshold() const { return speckThreshold_; }

    // Blurs a face's levels (`width` x `height`, row after row) as the optics do at `dpi`.
    void Blur(std::vector<float>& plane, int width, int height, double dpi) const;

private:
    struct Row {
        float gain, offset;
    };
    Row normal_;
    std::vector<Row> rows_;  // the rows up to the last streak; the others read normally
    float noise_;
    float black_;
    bool specks_ = false;
    float speckThreshold_ = 0;
    double blurMm_;
};

}  // namespace documents
