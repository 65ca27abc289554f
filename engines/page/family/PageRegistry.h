// The page-scanner engine's registry settings: its table of the registry frame. Its two
// code-line recognition blocks are those of the Halvo branch (halvo/family/HalvoRegistry.h).
// The row groups that another engine built from the page-scanner sources reads as this one
// does are named here.
#pragma once

#include <span>

#include "settings/RegistrySettings.h"

namespace page {

extern const registry_frame::Table kRegistryTable;

// The settings read between the shared code-line groups and the snippet and firmware group.
extern const std::span<const registry_frame::Setting> kMiddleRows;
// The magnetic recogniser's engine and gain.
extern const std::span<const registry_frame::Setting> kTrelvinRows;
// From SaveFlash to ConnectionAttempts.
extern const std::span<const registry_frame::Setting> kFlashToAttemptsRows;
extern const std::span<const registry_frame::Setting> kWmiRows;
// The fixed feeder limit and USB time-out that end the reading.
extern const std::span<const registry_frame::Setting> kFeederLimitAndTimeoutRows;
// Closing lines of the page-scanner engines beside the shared ones.
extern const std::span<const registry_frame::SummaryLine> kSnippetThresholdRows;
extern const std::span<const registry_frame::SummaryLine> kRecognitionRows;

}  // namespace page
