/* The adapters of libSorvelApiHlp.so for host programs that can hand a record to a function only
 * by reference: each copies the record it is given and calls the device API function that takes
 * that record by value. Results and errors are the API's (read them with its error functions).
 * Like the API's, these are C++ functions, exported under their C++ names.
 */
#ifndef SORVEL_API_HLP_H
#define SORVEL_API_HLP_H

#include "SorvelAPI.h"

/* SetDeviceParameters with a copy of *parameters: 1 when it succeeded, else 0 (also for a null
 * record). */
SORVEL_API int SetParamsHelp(uint32_t DeviceID, _DeviceParameters* parameters);
/* SendPrinterData with a copy of *font and the other arguments unchanged: 1 when it succeeded,
 * else 0 (also for a null font). */
SORVEL_API int SendPrintDataHelp(uint32_t DeviceID, uint32_t documentId, LOGFONTA* font, char* text, uint32_t position,
                                 char* bitmapPath, uint32_t bitmapPosition, uint32_t flags);

#endif
