// The engine's exported entry points, as the device API library binds them by their mangled
// names (EngineExports.h): beside those every engine gives (EngineEntryPoints.h), the device
// entries of the device state, its parameters, speed and features.
#pragma once

#include "common/DeviceParameters.h"
#include "entry/EngineEntryPoints.h"
#include "platform/wintypes.h"

SORVEL_EXPORT int f130(uint32_t id, char* buffer, unsigned char size);  // GetFpgaVersion

SORVEL_EXPORT int devfunc016(uint32_t id, int documentsPerMinute);                          // SetMaxDPM
SORVEL_EXPORT int devfunc017(uint32_t id, int* documentsPerMinute);                         // GetMaxDPM
SORVEL_EXPORT int devfunc023(uint32_t id, unsigned short parameter, unsigned short value);  // SetSorterParameter
SORVEL_EXPORT int devfunc024(uint32_t id, unsigned short parameter, _AParameter* record);   // GetSorterParameter
SORVEL_EXPORT int devfunc025(uint32_t id, _DeviceParameters record);                        // SetDeviceParameters
SORVEL_EXPORT int devfunc026(uint32_t id, _DeviceParameters* record);                       // GetDeviceParameters
SORVEL_EXPORT int devfunc027(uint32_t id, uint32_t* state);                                 // GetDeviceState
SORVEL_EXPORT int devfunc031(uint32_t id);                                                  // OnLine
SORVEL_EXPORT int devfunc032(uint32_t id);                                                  // ChangeParameters
SORVEL_EXPORT int devfunc053(uint32_t id, uint32_t feature, void* value, uint32_t size);    // GetDeviceFeature
SORVEL_EXPORT int devfunc075(uint32_t id, uint32_t documentType, uint32_t parameter, void* value,
                             uint32_t size);  // SetDocProcessingParam

SORVEL_EXPORT int devfunc019(uint32_t id, unsigned char pocket);                       // SetMaxPocket
SORVEL_EXPORT int devfunc034(uint32_t id);                                             // StartFeeding
SORVEL_EXPORT int devfunc035(uint32_t id);                                             // StopFeeding
SORVEL_EXPORT int devfunc036(uint32_t id, unsigned char pocket);                       // FreeTrack
SORVEL_EXPORT int devfunc037(uint32_t id, uint32_t documentId, unsigned char pocket);  // SetPocket
SORVEL_EXPORT int devfunc038(uint32_t id, uint32_t documentId, uint32_t* length);      // GetDocumentLength
SORVEL_EXPORT int devfunc039(uint32_t id, char* buffer, uint32_t size);                // GetMicrCodeline
SORVEL_EXPORT int devfunc102(uint32_t id, uint32_t* status);                           // GetFullPocketStatus
SORVEL_EXPORT int devfunc033(uint32_t id, int* empty);                                 // IsFeederEmpty
SORVEL_EXPORT int devfunc103(uint32_t id, uint32_t feeder, int* empty);                // IsFeederEmpty (selected)
SORVEL_EXPORT int devfunc065(uint32_t id, int* free);                                  // IsTrackFree
SORVEL_EXPORT int f131(uint32_t id, unsigned char pocket, unsigned char mode);         // FULLFREETRACK
SORVEL_EXPORT int devfunc063(uint32_t id, uint32_t documentId, uint32_t* type);        // GetDocumentType
SORVEL_EXPORT int devfunc100(uint32_t id, uint32_t documentId, char* front, uint32_t frontSize, char* rear,
                             uint32_t rearSize, char* ocrb, uint32_t ocrbSize);  // GetMicrPerfStrings
SORVEL_EXPORT int devfunc040(uint32_t id, unsigned char* image, char* buffer, uint32_t size, int font,
                             int threshold);                                    // GetOCRCodeline
SORVEL_EXPORT int devfunc076(uint32_t id, unsigned char* image, char* result);  // ProcessPage
