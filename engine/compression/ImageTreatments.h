// Treatments of an image about to be encoded: the anticopy filter of the grey anticopy JPEG
// format, brightness and contrast, and a fixed tone curve for 8-bit images.
#pragma once

#include <cstdint>

#include "compression/DebugDumps.h"
#include "framework/FamilyTraits.h"
#include "platform/wintypes.h"

namespace compression {

// The image format that carries the anticopy filter (grey JPEG with anticopy).
inline constexpr uint32_t kFormatJpegAnticopy = 16;

// The registry's "AnticopyStrength": 1 to 100, anything else 75.
int AnticopyStrengthOf(uint32_t setting);

// For format 16 only: filters the image with `strength`, dumps it as
// "Anticopy<side><id>_Strgth<strength>.bmp" when anticopy dumps are on, and logs the time and
// the filter's result.
void ApplyAnticopyFilter(uint32_t documentId, int side, uint32_t format, BYTE* dib, int strength,
                         const CDebugDumps* dumps, uint32_t logSerial);

// The setting of the resolution class of `acquisitionDpi`: up to 120 dpi the low, up to 240 the
// middle, else the high one.
SpotNoiseSetting SpotNoiseSettingFor(const SpotNoiseFilter& filter, uint32_t acquisitionDpi);

// Smooths a side's cropped image with the setting of its acquisition's class, which takes out
// specks smaller than the window and keeps strokes and edges; dumps it as
// "Filtered<side><id>.bmp" when filtered dumps are on and the filter succeeded, and logs. The
// filter's result (negative on failure), 0 when the class is unfiltered.
int FilterSpotNoise(const SpotNoiseFilter& filter, uint32_t acquisitionDpi, BYTE* dib, uint32_t documentId, int side,
                    const CDebugDumps* dumps, uint32_t logSerial);

// Brightness and contrast of an 8-bit or 24-bit image, each -100..100 (values beyond are
// taken as the nearest end): every sample v becomes (v - 128) x (100 + contrast) / 100 + 128 +
// brightness x 255 / 100, kept within 0..255. Nothing for a missing image.
void AdjustImage(BYTE* dib, int brightness, int contrast);

// Replaces each pixel byte of an 8-bit image by the fixed tone curve; nothing for a missing
// image or zero height.
void ApplyToneCurve(BYTE* dib);

}  // namespace compression
