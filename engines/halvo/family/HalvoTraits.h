// The Halvo family's row of traits: what the framework knows of the Halvo scanner and engine.
#pragma once

#include "framework/FamilyTraits.h"

namespace halvo {

extern const FamilyTraits kTraits;

}  // namespace halvo
