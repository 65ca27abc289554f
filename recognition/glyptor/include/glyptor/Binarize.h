// Turning the grey code-line band into black (0) and white (255) inside a region: Otsu's
// threshold, or a local adaptive (Sauvola-style) threshold over square tiles.
#pragma once

#include "glyptor/GlyptorLogger.h"
#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CBinarize {
public:
    // Method 0: local adaptive with `factor`; any other method: Otsu. Pixels outside the
    // region keep their grey values.
    Glyptor_Status Binarize(int method, const Glyptor_SImageData* in, SGlyptorRect region, float factor,
                            Glyptor_SImageData* out, CGlyptorLogger& log);

private:
    Glyptor_Status Binarize_Otsu(const Glyptor_SImageData* in, SGlyptorRect region, Glyptor_SImageData* out,
                                 CGlyptorLogger& log);
    // Tiles as high and as wide as the region, along its rows: a pixel above
    // mean x (1 + factor x (deviation / 128 - 1)) becomes white; a tile of one value is kept.
    Glyptor_Status Binarize_LocalAdaptive(const Glyptor_SImageData* in, SGlyptorRect region, float factor,
                                          Glyptor_SImageData* out, CGlyptorLogger& log);
};
