// The Halvo engine's exported entry points, as the device API library binds them by their
// mangled names (EngineExports.h), beside those every engine gives (EngineEntryPoints.h).
#pragma once

#include <cstdint>

#include "common/DeviceParameters.h"
#include "entry/EngineEntryPoints.h"
#include "platform/wintypes.h"

SORVEL_EXPORT int devfunc105(uint32_t id, uint32_t* version);  // GetNumericFwVersion

SORVEL_EXPORT int devfunc017(uint32_t id, int* documentsPerMinute);                      // GetMaxDPM
SORVEL_EXPORT int devfunc020(uint32_t id, uint32_t milliseconds);                        // SetHandDropDly
SORVEL_EXPORT int devfunc025(uint32_t id, _DeviceParameters record);                     // SetDeviceParameters
SORVEL_EXPORT int devfunc026(uint32_t id, _DeviceParameters* record);                    // GetDeviceParameters
SORVEL_EXPORT int devfunc080(uint32_t id, uint32_t number, void* value, uint32_t size);  // SetExtendedParameter
SORVEL_EXPORT int devfunc081(uint32_t id, uint32_t number, uint32_t* type, void* value,
                             uint32_t* size);  // GetExtendedParameter
SORVEL_EXPORT int devfunc061(uint32_t id, uint32_t image, uint32_t test, uint32_t kind, int value);  // SetIQAParameter
SORVEL_EXPORT int devfunc062(uint32_t id, uint32_t documentId, uint32_t image, uint32_t test,
                             int* results);  // GetIQAResults
SORVEL_EXPORT int devfunc068(uint32_t id, uint32_t documentId, uint32_t image, uint32_t test,
                             int* values);                                             // GetIQAValues
SORVEL_EXPORT int devfunc069(uint32_t id, int* error);                                 // GetIQALastError
SORVEL_EXPORT int devfunc070(uint32_t id, char* buffer, uint32_t size);                // GetIQALastErrorString
SORVEL_EXPORT int devfunc104(uint32_t id, int font);                                   // SetGlyptorFontOverride
SORVEL_EXPORT int devfunc027(uint32_t id, uint32_t* state);                            // GetDeviceState
SORVEL_EXPORT int devfunc028(uint32_t id, char* buffer, int size);                     // GetDeviceStateString
SORVEL_EXPORT int devfunc031(uint32_t id);                                             // OnLine
SORVEL_EXPORT int devfunc032(uint32_t id);                                             // ChangeParameters
SORVEL_EXPORT int devfunc033(uint32_t id, int* empty);                                 // IsFeederEmpty
SORVEL_EXPORT int devfunc065(uint32_t id, int* free);                                  // IsTrackFree
SORVEL_EXPORT int devfunc034(uint32_t id);                                             // StartFeeding
SORVEL_EXPORT int devfunc035(uint32_t id);                                             // StopFeeding
SORVEL_EXPORT int devfunc037(uint32_t id, uint32_t documentId, unsigned char pocket);  // SetPocket
SORVEL_EXPORT int devfunc038(uint32_t id, uint32_t documentId, uint32_t* length);      // GetDocumentLength
SORVEL_EXPORT int devfunc039(uint32_t id, char* buffer, uint32_t size);                // GetMicrCodeline
SORVEL_EXPORT int devfunc100(uint32_t id, uint32_t documentId, char* rear, uint32_t rearSize, char* front,
                             uint32_t frontSize, char* ocrb, uint32_t ocrbSize);  // GetMicrPerfStrings
SORVEL_EXPORT int devfunc063(uint32_t id, uint32_t documentId, uint32_t* type);   // GetDocumentType
SORVEL_EXPORT int devfunc064(uint32_t id, uint32_t documentId, uint32_t value);   // EnableFranking
SORVEL_EXPORT int devfunc040(uint32_t id, unsigned char* image, char* buffer, uint32_t size, int font,
                             int value);                                               // GetOCRCodeline
SORVEL_EXPORT int devfunc076(uint32_t id, unsigned char* image, char* result);         // ProcessPage
SORVEL_EXPORT int devfunc044(uint32_t id, int first, int second, int front);           // SetImageAdjustment
SORVEL_EXPORT int devfunc066(uint32_t id, uint32_t index, uint32_t* value);            // GetHistoricalCounter
SORVEL_EXPORT int devfunc067(uint32_t id, uint32_t group);                             // ResetHistoricalCounter
SORVEL_EXPORT int devfunc053(uint32_t id, uint32_t item, void* value, uint32_t size);  // GetDeviceFeature
SORVEL_EXPORT int devfunc058(uint32_t id, uint32_t area, uint32_t property,
                             void* value);  // GetVirtualEndorsementAreaProperty
SORVEL_EXPORT int devfunc059(uint32_t id, uint32_t area, uint32_t property,
                             void* value);  // SetVirtualEndorsementAreaProperty
SORVEL_EXPORT int devfunc060(uint32_t id, uint32_t documentId, char* text, char* bitmap,
                             uint32_t size);  // SetVirtualEndorsement

// The numbered service entries beside those every engine gives.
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
                       uint32_t* second);                                   // GETMOTORSTATS
SORVEL_EXPORT int f31(uint32_t id, uint32_t side, unsigned char** record);  // ReadDibImageBuffer
SORVEL_EXPORT int f52(uint32_t id, unsigned char* buffer, uint32_t* size);  // READFLASH
SORVEL_EXPORT int f87(uint32_t id, unsigned char* tables, unsigned char command, unsigned char block);
SORVEL_EXPORT int f105(uint32_t id, uint32_t item, void* buffer, uint32_t length);  // GETMANUFACTURINGDATA
SORVEL_EXPORT int f106(uint32_t id, uint32_t item, void* buffer, uint32_t length);  // SETMANUFACTURINGDATA
SORVEL_EXPORT int f111(uint32_t id, uint32_t item, void* buffer, uint32_t length);  // SETFRANKINGPARMS
SORVEL_EXPORT int f113(uint32_t id, uint32_t* values, uint32_t capacity);           // GETCISCALIB
SORVEL_EXPORT int f133(uint32_t id, uint16_t value, uint16_t index, unsigned char* data,
                       uint32_t length);  // GenericDiagCmd
