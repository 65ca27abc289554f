// The Lorix engine's registry settings.
#pragma once

#include "settings/RegistrySettings.h"

namespace lorix {

extern const registry_frame::Table kRegistryTable;

}  // namespace lorix
