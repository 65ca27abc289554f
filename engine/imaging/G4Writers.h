// The G4 writers: grey, bitonal, two-channel and fast-colour images coded as CCITT Group 4
// streams. Each returns the stream length and stores the stream's address through `out`, or
// returns a negative code with `out` null (or untouched when the arguments are refused
// before any memory is obtained): -1 no image or no data, -2 level outside 1..9, -3 no
// memory, -4 channel letter not recognised, -5 zero width or height. Streams are
// virtual-memory regions that the caller releases with the allocator.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Binarises the 8-bit grey DIB (adaptive threshold at `level` and `speed`, 4-byte rows),
// removes specks of fewer than `speckSize` pixels when `speckFilter` is set, and codes it.
// The grey DIB is not changed.
int GrayDibToG4(const BYTE* dib, BYTE** out, int level, int speed, BOOL speckFilter, int speckSize);

// Codes a 1-bit DIB as it stands (rows of image size / height bytes, or 4-byte rows when the
// image size is 0; the pixels behind a 2-entry palette).
int BitonalDibToG4(const BYTE* dib, BYTE** out);

// The channel of a two-channel scan that SplitTwoChannelEven takes, binarised and coded as
// GrayDibToG4 does.
int TwoChannelToG4(const BYTE* dib, BYTE** out, int phaseBit, uint32_t dpi, int level, int speed, BOOL speckFilter,
                   int speckSize);

// One channel of a fast-colour scan, reconstructed as FastColorToRgb24 does ('b' blue, 'g'
// green, 'r' red, 'w' its luminance), binarised and coded as GrayDibToG4 does.
int NativeDropOutToG4(const BYTE* dib, BYTE** out, char channel, int phase, int level, int speed, BOOL speckFilter,
                      int speckSize);
