// The image-format rules of the page scanner: the format codes it produces (on a high-speed
// host only), the check of one side's two images, the resolutions one value may take and the
// acquisition resolution of a side. The pairs of formats one side cannot have, the colour mode
// of a side and the sensor's colour modes are the Halvo scanner's.
#pragma once

#include <cstdint>

#include "common/DeviceParameters.h"

namespace page {

inline constexpr uint32_t kMaxAcquisitionResolution = 600;
inline constexpr uint32_t kTrueColourMode = 6;

// Codes 0 to 14 and 23 to 25; any code but 0 needs a high-speed host (packet 512). With `card`
// the word may be neither franked nor a decision image.
bool IsValidImageFormat(DWORD format, bool card, bool highSpeedUsb);
// The two images of one side: compatible, each format valid, each with a quality, colour depth
// and resolution its format takes. Every check is made.
bool CheckImagePair(const ImageSpec& first, const ImageSpec& second, bool highSpeedUsb);
// 100, 200, 300 or 600 dpi: the resolutions one value of a type may be set to.
bool IsValidValueResolution(DWORD dpi);
// 300 dpi, or 600 when an image of the side asks for more than 300; a disabled image is set to
// 100 dpi first.
uint32_t SideAcquisitionResolution(ImageSpec& first, ImageSpec& second);

}  // namespace page
