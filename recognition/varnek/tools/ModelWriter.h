// Writes trained weights as the eight model files a reader's network loads: the kernels turned
// half round (the network convolves, the trainer correlates), in kernel and bias sections and
// plain matrix rows.
#pragma once

#include <string>

#include "NetworkTrainer.h"

namespace varnek::tools {

// Creates `folder` when needed; false when a file cannot be written. Kernels must be of odd size.
bool WriteModel(const std::string& folder, const NetworkWeights& weights);

}  // namespace varnek::tools
