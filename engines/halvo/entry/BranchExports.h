// The Halvo branch's entry that the engines built on it export beside the Halvo engine's list
// (HalvoExports.h), as the device API library binds it by its mangled name.
#pragma once

#include <cstdint>

#include "platform/font.h"
#include "platform/wintypes.h"

SORVEL_EXPORT int devfunc041(uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition,
                             char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource);  // SendPrinterData
