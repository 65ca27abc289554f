// The engine's magnetic code-line recogniser: training sets, E-13B recognition, CMC-7
// decoding, combination with an optical reading, and code lines for the log.
#pragma once

#include "recognition/Cmc7Decoder.h"
#include "recognition/CodelineCombiner.h"
#include "recognition/CodelineMask.h"
#include "recognition/E13bRecognizer.h"
#include "recognition/TrainingSets.h"
