// The image-format rules of the Halvo scanner: which format codes it produces and on which USB
// host, the pairs of formats one side cannot have, the resolutions it acquires at, the colour
// modes its CIS sensors allow and the acquisition resolution of a side. The rules every family
// shares (qualities, colour depths, the side's colour mode) are the framework's.
#pragma once

#include <cstdint>

#include "common/DeviceParameters.h"

namespace halvo {

inline constexpr uint32_t kMaxAcquisitionResolution = 300;
inline constexpr uint32_t kTrueColourMode = 6;

// The CIS sensor kinds of the scanner's configuration; none set is a full colour sensor.
struct CisSensor {
    bool greenOnly = false;
    bool greenInfrared = false;
    bool rgbInfrared = false;
};

// Codes 0 to 9, 23 and 24 always; 10 to 14 and 25 on a high-speed host (packet 512) only.
bool IsFormatSupported(DWORD format, bool highSpeedUsb);
// The second format of a side beside its first one; a first code above 25 goes with nothing.
bool AreImageFormatsCompatible(DWORD first, DWORD second);
// 100, 120, 200, 240 or 300 dpi.
bool IsValidResolution(DWORD dpi);
// Only feeding mode 1.
bool IsValidFeedingMode(DWORD mode);
// The two images of one side: compatible, supported, each with a quality, colour depth and
// resolution its format takes.
bool CheckSideFormats(const ImageSpec& first, const ImageSpec& second, bool highSpeedUsb);
// The side colour mode of two images (0 none, 1 grey ... 9).
uint32_t GetCisColourMode(const ImageSpec& first, const ImageSpec& second);
// Whether the sensor acquires in `mode`; every restriction of the sensor is tested and logged.
bool CheckCisColourMode(const CisSensor& sensor, uint32_t mode, uint32_t logSerial);
// Sets the resolution of a disabled image to 100; grey and infrared modes acquire at the larger
// of the two resolutions, every other mode at the maximum.
uint32_t GetAcquisitionResolution(ImageSpec& first, ImageSpec& second, uint32_t mode);

}  // namespace halvo
