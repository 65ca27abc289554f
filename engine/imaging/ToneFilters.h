// Tone operations on packed DIBs: look-up tables applied to every byte (brightness and
// contrast, gamma, inversion), saturation of colour images and grey-level reduction. The
// filters return 0, or -1 with the library error text set and the image unchanged.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/ImageView.h"
#include "platform/wintypes.h"

using LookUpTable = std::array<uint8_t, 256>;
// Maps every byte of the view (all channels alike).
void ApplyLookUpTable(const ImageView& view, const LookUpTable& table);

// Brightness -1..1 ("Invalid brightness value"), contrast at least -1 ("Invalid contrast
// value"); 8-, 24- or 32-bit DIBs.
int AdjustBrightnessContrast(BYTE* dib, float brightness, float contrast);
// Gamma above 0 ("Invalid gamma value").
int AdjustGamma(BYTE* dib, float gamma);
// 24- or 32-bit DIBs only ("Unsupported pixel format"): each colour moves away from the
// pixel's grey by `factor`.
int AdjustSaturation(BYTE* dib, float factor);
// v -> 255 - v.
int InvertImage(BYTE* dib);

// A new 8-bit DIB (virtual memory) with every pixel ANDed with 0xF0 (16 levels) or 0xFC (64).
// Returns 1, or 0 for no image, no memory or another level count.
int ReduceGrayLevels(const BYTE* dib, BYTE** out, int levels);
