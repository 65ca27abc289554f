// The sides' image adjustments under one lock.
#include "device/ImageAdjustments.h"

void CImageAdjustments::Set(int contrast, int brightness, int front) {
    std::lock_guard<std::mutex> lock(mutex_);
    sides_[front ? 0 : 1] = {contrast, brightness};
}

std::array<int32_t, 2> CImageAdjustments::Of(int front) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sides_[front ? 0 : 1];
}
