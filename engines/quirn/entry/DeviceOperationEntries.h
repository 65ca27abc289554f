// The engine's exported device entries for the device's status, its settings, extended
// parameters, pockets, counters, sensor details, image quality, printing and endorsement, as
// the device API library binds them by their mangled names (EngineExports.h).
#pragma once

#include <cstdint>

#include "device/DocumentRecord.h"
#include "platform/font.h"
#include "platform/wintypes.h"

// Device state and status.
SORVEL_EXPORT int devfunc028(uint32_t id, char* buffer, int size);  // GetDeviceStateString
SORVEL_EXPORT int devfunc082(uint32_t id, unsigned char* status);   // GetDeviceStatus

// Settings.
SORVEL_EXPORT int devfunc080(uint32_t id, unsigned int number, void* value, unsigned int size);  // SetExtendedParameter
SORVEL_EXPORT int devfunc081(uint32_t id, unsigned int number, unsigned int* type, void* value,
                             unsigned int* size);                                    // GetExtendedParameter
SORVEL_EXPORT int devfunc044(uint32_t id, int contrast, int brightness, int front);  // SetImageAdjustment
SORVEL_EXPORT int devfunc104(uint32_t id, int override);                             // SetGlyptorFontOverride
SORVEL_EXPORT int devfunc020(uint32_t id, uint32_t milliseconds);                    // SetHandDropDly
SORVEL_EXPORT int devfunc022(uint32_t id, unsigned char documents);                  // SetFeederLimit
SORVEL_EXPORT int devfunc018(uint32_t id, unsigned char* pockets);                   // GetAvailablePockets

// Counters, sensor details and image quality.
SORVEL_EXPORT int devfunc066(uint32_t id, uint32_t counter, uint32_t* value);  // GetHistoricalCounter
SORVEL_EXPORT int devfunc067(uint32_t id, uint32_t counter);                   // ResetHistoricalCounter
SORVEL_EXPORT int f132(uint32_t id, uint32_t side, uint32_t* details);         // GETCISTYPEDETAILS
SORVEL_EXPORT int devfunc061(uint32_t id, unsigned int image, uint32_t test, uint32_t kind,
                             int value);                                 // SetIQAParameter
SORVEL_EXPORT int devfunc069(uint32_t id, int* error);                   // GetIQALastError
SORVEL_EXPORT int devfunc070(uint32_t id, char* buffer, uint32_t size);  // GetIQALastErrorString
SORVEL_EXPORT int devfunc062(uint32_t id, uint32_t documentId, unsigned int image, uint32_t test,
                             int* results);  // GetIQAResults
SORVEL_EXPORT int devfunc068(uint32_t id, uint32_t documentId, unsigned int image, uint32_t test,
                             int* values);  // GetIQAValues

// Printing, franking and endorsement.
SORVEL_EXPORT int devfunc064(uint32_t id, uint32_t alignment, uint32_t position);  // EnableFranking
SORVEL_EXPORT int devfunc041(uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition,
                             char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource);           // SendPrinterData
SORVEL_EXPORT int devfunc021(uint32_t id, unsigned char lines);                                       // SetQVTLines
SORVEL_EXPORT int devfunc084(uint32_t id, uint32_t area, uint32_t type, void* value, uint32_t size);  // SetPrinterParam
SORVEL_EXPORT int devfunc083(uint32_t id, uint32_t type, void* value, uint32_t size);                 // GetPrinterParam
SORVEL_EXPORT int devfunc085(uint32_t id, uint32_t service);                 // ServicePrinterHead
SORVEL_EXPORT int devfunc051(uint32_t id, int* valid, uint32_t* cartridge);  // GetPrinterCartridgeInfo
SORVEL_EXPORT int devfunc049(uint32_t id, uint32_t* drops);                  // ReadPrinterDropsCounter
SORVEL_EXPORT int devfunc050(uint32_t id);                                   // ResetPrinterDropsCounter
// GetVirtualEndorsementAreaProperty, SetVirtualEndorsementAreaProperty, SetVirtualEndorsement.
SORVEL_EXPORT int devfunc058(uint32_t id, uint32_t area, uint32_t property, void* value);
SORVEL_EXPORT int devfunc059(uint32_t id, uint32_t area, uint32_t property, void* value);
SORVEL_EXPORT int devfunc060(uint32_t id, uint32_t index, char* text, char* bitmap, uint32_t size);

// Releases a snippet record with its table and every buffer in it; the compression thread
// calls it once the code-line reading used the snippets. Not exported.
int FreeSnippetBuffer(_ImagesStruct* record);
