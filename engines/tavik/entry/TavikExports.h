// The Tavik engine's own exported entry points, as the device API library binds them by their
// mangled names, beside those of the page-scanner sources (page/entry/PageExports.h).
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

SORVEL_EXPORT int devfunc075(uint32_t id, uint32_t documentType, uint32_t parameter, void* value,
                             uint32_t size);          // SetDocProcessingParam
SORVEL_EXPORT int devfunc104(uint32_t id, int font);  // SetGlyptorFontOverride
