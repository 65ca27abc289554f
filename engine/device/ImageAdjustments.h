// The brightness and contrast adjustment of each side's cropped image, as the host or the
// registry overrides set it (both 0: none); the compression thread reads it per side.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

class CImageAdjustments {
public:
    void Set(int contrast, int brightness, int front);
    // Contrast and brightness of a side (front non-zero).
    std::array<int32_t, 2> Of(int front) const;

private:
    mutable std::mutex mutex_;
    std::array<int32_t, 2> sides_[2] = {};  // front, rear
};
