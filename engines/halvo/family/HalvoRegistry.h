// The Halvo engine's registry settings: its table of the registry frame, and the two parameter
// blocks of the code-line recognition made from it.
#pragma once

#include <array>

#include "settings/RegistrySettings.h"

namespace halvo {

extern const registry_frame::Table kRegistryTable;

// The ten values of one font's block, copied whole to the code-line recognition: full
// binarisation, speed, density, second density, spot-noise enable and size, reject threshold,
// second reject threshold, code-line threshold, a word 0.
using RecognitionBlock = std::array<DWORD, 10>;
RecognitionBlock Cmc7RecognitionBlock(const RegistryParams& params);
RecognitionBlock E13bRecognitionBlock(const RegistryParams& params);

}  // namespace halvo
