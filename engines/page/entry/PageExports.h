// The page-scanner engine's own exported entry points, as the device API library binds them by
// their mangled names, beside those of the Halvo branch (halvo/entry/HalvoExports.h).
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

SORVEL_EXPORT int devfunc049(uint32_t id, uint32_t* count);                    // ReadPrinterDropsCounter
SORVEL_EXPORT int devfunc050(uint32_t id);                                     // ResetPrinterDropsCounter
SORVEL_EXPORT int devfunc051(uint32_t id, int* level, uint32_t* information);  // GetPrinterCartridgeInfo
SORVEL_EXPORT int f31(uint32_t id, uint32_t selector, unsigned char** image);
SORVEL_EXPORT int f52(uint32_t id, unsigned char* buffer, uint32_t* length);  // READFLASH
SORVEL_EXPORT int f87(uint32_t id, unsigned char* tables, unsigned char flags,
                      unsigned char secondFlags);                                  // SENDCOMPENSATIONTABLES
SORVEL_EXPORT int f105(uint32_t id, uint32_t index, void* buffer, uint32_t size);  // GETMANUFACTURINGDATA
SORVEL_EXPORT int f106(uint32_t id, uint32_t index, void* buffer, uint32_t size);  // SETMANUFACTURINGDATA
SORVEL_EXPORT int f111(uint32_t id, uint32_t index, void* buffer, uint32_t size);  // SETFRANKINGPARMS
SORVEL_EXPORT int f113(uint32_t id, uint32_t* values, uint32_t count);             // GETCISCALIB
SORVEL_EXPORT int f888(uint32_t id, unsigned char command, unsigned char parameter, unsigned char* first,
                       unsigned char* second);  // SEND_TO_ADF
