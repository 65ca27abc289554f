// The standard defaults of a document kind: what a device page uses when no default parameter
// file exists for that kind.
#pragma once

#include "settings/ParameterFile.h"

namespace demo {

// Fills the kind's record, block and extended parameters; `deviceCode` is the device type of
// the cheque block, `recognitionEngine` whether the device reports a code-line recognition
// engine. Fields without a standard default keep their values.
void SetStandardDefaults(int kind, const KindSettings& settings, int32_t deviceCode, bool recognitionEngine);

}  // namespace demo
