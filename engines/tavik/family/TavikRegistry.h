// The Tavik engine's registry settings: the page-scanner engine's table without the automatic
// document feeder's first-roller stop, with the switch that lets a device start without the
// CorvanOCR front end, and AutoUpdate stored as a flag.
#pragma once

#include "settings/RegistrySettings.h"

namespace tavik {

extern const registry_frame::Table kRegistryTable;

}  // namespace tavik
