// The Halvo branch's entries that the engines built on it export beside the Halvo engine's list
// (HalvoExports.h), as the device API library binds them by their mangled names.
#pragma once

#include <cstdint>

#include "platform/font.h"
#include "platform/wintypes.h"

SORVEL_EXPORT int devfunc041(uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition,
                             char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource);  // SendPrinterData

SORVEL_EXPORT int f1(uint32_t id);                     // LoadCompensationTables
SORVEL_EXPORT int f15(uint32_t id, uint32_t* status);  // GetPhotocellStatus
SORVEL_EXPORT int f22(uint32_t id, int kind, uint32_t value, unsigned char* data, uint32_t length);
SORVEL_EXPORT int f23(uint32_t id, uint32_t value, unsigned char* data, uint32_t length);  // WriteInkJetBuffer
SORVEL_EXPORT int f24(uint32_t id, uint32_t* bytes);
SORVEL_EXPORT int f25(uint32_t id, uint32_t* status);  // GetSorterStatus
SORVEL_EXPORT int f26(uint32_t id, uint32_t* value);
SORVEL_EXPORT int f27(uint32_t id, uint32_t* value);
SORVEL_EXPORT int f38(uint32_t id, int enable);                                   // DOUBLEFEEDINGDETECTION
SORVEL_EXPORT int f39(uint32_t id, int* result);                                  // DOUBLEFEEDINGDETECTIONRESULT
SORVEL_EXPORT int f39(uint32_t id, unsigned char* record, unsigned char length);  // GETULTRASOUNDDFD
SORVEL_EXPORT int f40(uint32_t id, int first, int second);                        // IMAGEACQUIRE
SORVEL_EXPORT int f41(uint32_t id, char* first, int* firstScores, char* second, int* secondScores, int* count);
SORVEL_EXPORT int f42(uint32_t id, int value);                                               // INKJETPRINT
SORVEL_EXPORT int f43(uint32_t id, int* enabled);                                            // IsIQAEnabled
SORVEL_EXPORT int f44(uint32_t id, uint32_t documentId);                                     // SETDOCID
SORVEL_EXPORT int f45(uint32_t id, int setting, unsigned char* tables, uint32_t length);     // SENDIMAGECOMPENSATION
SORVEL_EXPORT int f49(uint32_t id, char* path);                                              // UPDATEFLASH
SORVEL_EXPORT int f50(uint32_t id);                                                          // IMAGECALIBRATION
SORVEL_EXPORT int f51(uint32_t id, uint32_t time, unsigned char* buffer, uint32_t* length);  // GETMICRSAMPLES
SORVEL_EXPORT int f51(uint32_t id, unsigned char time, int32_t* values, int unused);
SORVEL_EXPORT int f53(uint32_t id, unsigned char* image, uint32_t size);                      // WRITEFLASH
SORVEL_EXPORT int f86(uint32_t id, uint32_t front, uint32_t rear);                            // SENDDPI
SORVEL_EXPORT int f88(uint32_t id);                                                           // FWSWITCHALIGN
SORVEL_EXPORT int f104(uint32_t id);                                                          // REBOOTDEVICE
SORVEL_EXPORT int f107(uint32_t id, uint32_t row, void* buffer, uint32_t length);             // GETHISTORICALDATA
SORVEL_EXPORT int f108(uint32_t id, uint32_t command);                                        // RESETHISTORICALDATA
SORVEL_EXPORT int f109(uint32_t id, unsigned char table, uint32_t* buffer, uint32_t length);  // READMOTORCONTROLPARMS
SORVEL_EXPORT int f110(uint32_t id, uint32_t* buffer, uint32_t length, int send);             // SENDMOTORCONTROLPARMS
SORVEL_EXPORT int f112(uint32_t id, uint32_t* stats, uint32_t count, uint32_t* first,
                       uint32_t* second);  // GETMOTORSTATS
