// The Lorix family's row of traits.
#pragma once

#include "framework/FamilyTraits.h"

namespace lorix {

extern const FamilyTraits kTraits;

}  // namespace lorix
