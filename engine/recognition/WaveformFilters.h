// Conditioning filters for the magnetic signal, working in place on the caller's samples, and
// its level.
#pragma once

#include <cstdint>

// Removes the running mean: an integer accumulator of the truncated samples leaks 1/256 of
// itself per sample, and that estimate is taken off each sample. 0, or −3 for fewer than 9.
int VstHighPassFilter(double* samples, uint32_t count);

// 9-tap smoothing (0.121 0.29 0.541 0.787 0.892 0.787 0.541 0.29 0.121, over 4.37); the ends
// use the kernel cut at the array's end with the same divisor. 0, −3 for fewer than 9
// samples, −2 without memory.
int VstSmoothWaveform(double* samples, uint32_t count);

// 5-tap smoothing (0.121 0.541 0.892 0.541 0.121, over 2.216), ends as above. Fewer than 9
// samples are left as they are. 0, −2 without memory.
int VstSmoothWaveform5(double* samples, uint32_t count);

// Mean magnitude of the samples whose magnitude exceeds `floor`; 0 when there are none.
double VstMeanLevelAbove(const double* samples, uint32_t count, double floor);
