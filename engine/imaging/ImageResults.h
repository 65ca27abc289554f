// The failure results that the image library's operations share; success is a byte count
// (or 1), and a few operations add codes of their own.
#pragma once

namespace imaging {

inline constexpr int kNoImage = -1;        // missing input
inline constexpr int kOutOfRange = -2;     // quality or level out of range
inline constexpr int kNoMemory = -3;       // no memory, or an output that does not fit
inline constexpr int kNotRecognised = -4;  // selection not recognised
inline constexpr int kEmptyImage = -5;     // zero width or height
inline constexpr int kOutsideImage = -9;   // zone outside the image

}  // namespace imaging
