// The null engine's two exports: StartUp (declared with every engine's, EngineEntryPoints.h) and
// StartFeeding, under the names and types of every engine's device entries.
#pragma once

#include <cstdint>

#include "entry/EngineEntryPoints.h"

SORVEL_EXPORT int devfunc034(uint32_t id);  // StartFeeding
