// Smoothing of the grey code-line band: mean, median and thresholded blur over 3 x 3 pixels.
#pragma once

#include "glyptor/GlyptorLogger.h"
#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CDeNoise {
public:
    // Type 0 mean, 1 median, 2 thresholded blur; any other type does nothing (success).
    Glyptor_Status RemoveNoise(int type, const Glyptor_SImageData* in, Glyptor_SImageData* out, CGlyptorLogger& log);

private:
    // The mean and the thresholded blur leave the outer border of `out` as it was; `out`
    // must be as large as `in`.
    Glyptor_Status RemoveNoise_Mean(const Glyptor_SImageData* in, Glyptor_SImageData* out, CGlyptorLogger& log);
    Glyptor_Status RemoveNoise_Median(const Glyptor_SImageData* in, Glyptor_SImageData* out, CGlyptorLogger& log);
    // Averages the neighbours that differ from the centre by less than 10.
    Glyptor_Status RemoveNoise_ThresholdedBlur(const Glyptor_SImageData* in, Glyptor_SImageData* out,
                                               CGlyptorLogger& log);
};
