// The page-scanner engine's registry settings: its table of the registry frame. Its two
// code-line recognition blocks are those of the Halvo branch (halvo/family/HalvoRegistry.h).
#pragma once

#include "settings/RegistrySettings.h"

namespace page {

extern const registry_frame::Table kRegistryTable;

}  // namespace page
