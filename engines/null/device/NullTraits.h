// The null family's row of traits.
#pragma once

#include "framework/FamilyTraits.h"

namespace null_family {

extern const FamilyTraits kTraits;

}  // namespace null_family
