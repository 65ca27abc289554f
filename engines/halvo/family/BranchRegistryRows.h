// The registry rows that the Halvo branch's engines read alike, as a row group of the registry
// frame beside those every family shares (settings/SharedSettingRows.h).
#pragma once

#include <span>

#include "settings/RegistrySettings.h"

namespace halvo {

// The snippets' spot-noise filter and threshold, the failed images' dump, and the firmware's
// feeding, driving-mode, magnetic-sampling and double-feed settings.
extern const std::span<const registry_frame::Setting> kSnippetAndFirmwareRows;

}  // namespace halvo
