// The Halvo scanner's magnetic training set: the file "MTHv<head>.dat" of the engine's data
// folder when it holds a valid set for the head, else the built-in set, selected for the
// Halvo recogniser family and logged as an event.
#pragma once

#include <cstdint>

#include "device/MicrLineReader.h"

namespace halvo {

int SetTrelvinTrainingSet(CMicrLineReader& reader, uint32_t micrHead);

}  // namespace halvo
