// Anticopy filter step, brightness and contrast, and the tone curve.
#include "compression/ImageTreatments.h"

#include <algorithm>

#include "common/EventLogger.h"
#include "compression/CompressionImages.h"
#include "imaging/SmoothingFilters.h"
#include "pipeline/EngineMemory.h"

namespace compression {
namespace {

constexpr BYTE kToneCurve[256] = {
    0,   0,   0,   0,   0,   1,   1,   1,   2,   2,   3,   3,   4,   5,   5,   6,   7,   8,   9,   10,  11,  12,
    13,  14,  15,  16,  17,  18,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  33,  34,  35,  36,
    37,  38,  39,  40,  41,  42,  43,  44,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  59,  60,
    61,  62,  63,  64,  65,  66,  67,  68,  69,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  84,
    85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,
    108, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 123, 124, 125, 126, 127, 129, 131, 132, 134,
    136, 138, 140, 142, 143, 145, 147, 149, 151, 153, 154, 156, 158, 160, 162, 164, 165, 167, 169, 171, 173, 175,
    176, 178, 180, 182, 184, 186, 187, 189, 191, 193, 195, 196, 198, 200, 202, 204, 206, 207, 209, 211, 213, 215,
    217, 218, 220, 222, 224, 225, 226, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 237, 238, 239, 240, 241,
    241, 242, 243, 243, 244, 245, 245, 246, 246, 247, 247, 248, 248, 249, 249, 250, 250, 250, 251, 251, 251, 252,
    252, 252, 252, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

}  // namespace

int AnticopyStrengthOf(uint32_t setting) { return setting >= 1 && setting <= 100 ? int(setting) : 75; }

void ApplyAnticopyFilter(uint32_t documentId, int side, uint32_t format, BYTE* dib, int strength,
                         const CDebugDumps* dumps, uint32_t logSerial) {
    if (format != kFormatJpegAnticopy) return;
    const uint32_t start = GetPerformanceTimeMs();
    const int result = AnticopyFilter(dib, strength);
    if (dumps)
        dumps->DumpAnticopyImage(
            dib, DumpName("Anticopy%s%06u_Strgth%03u.bmp", side ? "Front" : "Rear", documentId, unsigned(strength)));
    LOG_LINE(logSerial, LOG_MESS, "COMP ID %u AnticopyFilter %.1f ms (Ret %d)", documentId,
             double(GetPerformanceTimeMs() - start), result);
}

SpotNoiseSetting SpotNoiseSettingFor(const SpotNoiseFilter& filter, uint32_t acquisitionDpi) {
    if (acquisitionDpi <= 120) return filter.low;
    return acquisitionDpi <= 240 ? filter.middle : filter.high;
}

int FilterSpotNoise(const SpotNoiseFilter& filter, uint32_t acquisitionDpi, BYTE* dib, uint32_t documentId, int side,
                    const CDebugDumps* dumps, uint32_t logSerial) {
    const SpotNoiseSetting setting = SpotNoiseSettingFor(filter, acquisitionDpi);
    if (!setting.size) return 0;
    const uint32_t start = GetPerformanceTimeMs();
    const int result = SmoothImageAdaptive(dib, setting.size, setting.strength, 0);
    const char* word = side ? "Front" : "Rear";
    if (dumps && result >= 0) dumps->DumpFilteredImage(dib, DumpName("Filtered%s%06u.bmp", word, documentId));
    LOG_LINE(logSerial, LOG_MESS, "COMP Filter %s done: Sz %u, St %3u, Ret %d (%.1f ms)", word, unsigned(setting.size),
             unsigned(setting.strength), result, double(GetPerformanceTimeMs() - start));
    return result;
}

namespace {

// Every sample of an 8- or 24-bit image through a 256-entry table.
void MapSamples(BYTE* dib, const BYTE (&table)[256], bool greyOnly) {
    DibLayout layout;
    if (!ReadDibLayout(dib, layout) || (greyOnly && layout.header.bitCount != 8)) return;
    const size_t samples = size_t(layout.header.width) * (layout.header.bitCount / 8);
    for (int32_t row = 0; row < layout.header.height; ++row) {
        BYTE* pixels = layout.pixels + size_t(row) * layout.stride;
        for (size_t x = 0; x < samples; ++x) pixels[x] = table[pixels[x]];
    }
}

}  // namespace

void AdjustImage(BYTE* dib, int brightness, int contrast) {
    brightness = std::clamp(brightness, -100, 100);
    contrast = std::clamp(contrast, -100, 100);
    BYTE table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = BYTE(std::clamp((v - 128) * (100 + contrast) / 100 + 128 + brightness * 255 / 100, 0, 255));
    MapSamples(dib, table, false);
}

void ApplyToneCurve(BYTE* dib) { MapSamples(dib, kToneCurve, true); }

}  // namespace compression
