/* The public header's C part, compiled as C: records, codes and limits, with their layout
 * checks. */
#include "SorvelAPI.h"

_DeviceParameters sorvelHeaderParameters;
_DeviceListStruct sorvelHeaderList[SORVEL_MAX_LISTED_DEVICES];
enum DeviceEventCode sorvelHeaderEvent = DeviceEventDocCompleted;
