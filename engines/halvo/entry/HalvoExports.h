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
SORVEL_EXPORT int devfunc100(uint32_t id, uint32_t documentId, char* front, uint32_t frontSize, char* rear,
                             uint32_t rearSize, char* ocrb, uint32_t ocrbSize);  // GetMicrPerfStrings
SORVEL_EXPORT int devfunc063(uint32_t id, uint32_t documentId, uint32_t* type);  // GetDocumentType
SORVEL_EXPORT int devfunc064(uint32_t id, uint32_t documentId, uint32_t value);  // EnableFranking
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
