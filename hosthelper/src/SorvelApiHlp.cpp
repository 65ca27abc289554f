// The by-reference adapters: a copy of the caller's record goes to the API by value, so that
// nothing the caller changes afterwards reaches the device.
#include "SorvelApiHlp.h"

int SetParamsHelp(uint32_t DeviceID, _DeviceParameters* parameters) {
    if (!parameters) return 0;
    const _DeviceParameters copy = *parameters;
    return SetDeviceParameters(DeviceID, copy) ? 1 : 0;
}

int SendPrintDataHelp(uint32_t DeviceID, uint32_t documentId, LOGFONTA* font, char* text, uint32_t position,
                      char* bitmapPath, uint32_t bitmapPosition, uint32_t flags) {
    if (!font) return 0;
    const LOGFONTA copy = *font;
    return SendPrinterData(DeviceID, documentId, copy, text, position, bitmapPath, bitmapPosition, flags) ? 1 : 0;
}
