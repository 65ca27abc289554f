// The Quirn engine's registry settings: its table of the registry frame and its loader.
#pragma once

#include "settings/RegistrySettings.h"

namespace quirn {

extern const registry_frame::Table kRegistryTable;

// Reads every Quirn setting into `params` and logs each one.
void LoadRegistryParams(EngineRegistry& registry, RegistryParams& params);

}  // namespace quirn
