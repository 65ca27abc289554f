// Per-line gain compensation codes from a lit image, and their application.
#include "calibration/PixelCompensation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "flash/FlashUtils.h"

namespace calibration {

namespace {

uint32_t CentreMean(const GreyRows& image, uint32_t row) {
    const uint32_t first = image.width / 4, count = image.width / 2;
    if (count == 0) return 0;
    const uint8_t* at = image.pixels + static_cast<size_t>(row) * image.stride + first;
    uint64_t sum = 0;
    for (uint32_t x = 0; x < count; ++x) sum += at[x];
    return static_cast<uint32_t>(sum / count);
}

bool Usable(const GreyRows& image) { return image.pixels && image.stride >= image.width; }

}  // namespace

uint32_t ComputePixelCompensation(const GreyRows& image, uint8_t* codes, uint32_t count, int target,
                                  const CFlashUtils& gains) {
    if (!codes || !Usable(image)) return 0;
    count = std::min(count, image.rows);
    std::memset(codes, 0, count);
    if (count <= kFirstCompensatedRow) return count;
    std::vector<uint32_t> means(count, 0);
    for (uint32_t row = kFirstCompensatedRow; row < count; ++row) means[row] = CentreMean(image, row);
    for (uint32_t row = kFirstCompensatedRow; row < count; ++row) {
        const uint32_t mean = means[row];
        if (mean == 0) continue;
        if (target >= 0) {
            codes[row] = static_cast<uint8_t>(gains.GetGainCode(static_cast<double>(target) / mean));
            continue;
        }
        const uint32_t from = row < kFirstCompensatedRow + kSmoothingRows ? kFirstCompensatedRow : row - kSmoothingRows;
        const uint32_t to = std::min(count - 1, row + kSmoothingRows);
        uint64_t sum = 0;
        for (uint32_t r = from; r <= to; ++r) sum += means[r];
        const uint64_t smoothed = sum / (to - from + 1);
        codes[row] = static_cast<uint8_t>(std::min<uint64_t>(smoothed * kSmoothedUnity / mean, 255));
    }
    return count;
}

void ApplyPixelCompensation(GreyRows& image, const uint8_t* codes, uint32_t count, const CFlashUtils& gains) {
    if (!codes || !Usable(image)) return;
    count = std::min(count, image.rows);
    for (uint32_t row = 0; row < count; ++row) {
        const double factor = gains.GetGainFactor(codes[row]);
        uint8_t* at = image.pixels + static_cast<size_t>(row) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x)
            at[x] = static_cast<uint8_t>(std::clamp(static_cast<int>(at[x] * factor), 0, 255));
    }
}

uint32_t ComputeOffsetCompensation(const GreyRows& image, uint8_t* bytes, uint32_t count, uint32_t target) {
    if (!bytes || !Usable(image)) return 0;
    count = std::min(count, image.rows);
    for (uint32_t row = 0; row < count; ++row) {
        const uint32_t mean = CentreMean(image, row);
        bytes[row] = static_cast<uint8_t>(std::min(mean > target ? mean - target : 0, kMaxBlackCompensation));
    }
    return count;
}

void ApplyOffsetCompensation(GreyRows& image, const uint8_t* bytes, uint32_t count) {
    if (!bytes || !Usable(image)) return;
    count = std::min(count, image.rows);
    for (uint32_t row = 0; row < count; ++row) {
        uint8_t* at = image.pixels + static_cast<size_t>(row) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) at[x] = static_cast<uint8_t>(std::max(at[x] - bytes[row], 0));
    }
}

void ProfileMinMax(const GreyRows& image, uint32_t firstRow, uint32_t& maximum, uint32_t& minimum) {
    maximum = 0, minimum = 0;
    if (!Usable(image) || firstRow >= image.rows) return;
    minimum = 255;
    for (uint32_t row = firstRow; row < image.rows; ++row) {
        const uint32_t mean = CentreMean(image, row);
        maximum = std::max(maximum, mean);
        minimum = std::min(minimum, mean);
    }
}

}  // namespace calibration
