// The texts of the kit's statuses.
#include <iterator>

#include "usbkit/wd_utils.h"

namespace {

struct StatusText {
    DWORD status;
    const char* text;
};

constexpr StatusText kTexts[] = {
    {WDU_OK, "Success"},
    {WDU_ERR_INVALID_HANDLE, "Invalid handle"},
    {WDU_ERR_INVALID_PARAMETER, "Invalid parameter"},
    {WDU_ERR_NO_RESOURCES, "Insufficient resources"},
    {WDU_ERR_NO_BACKEND, "No USB back end available"},
    {WDU_ERR_DEVICE_GONE, "Device no longer attached"},
    {WDU_ERR_TIMEOUT, "Time-out expired"},
    {WDU_ERR_WAIT_FAILED, "Wait on a kit object failed"},
    {WDU_ERR_IO, "I/O request refused by the system"},
    {WDU_ERR_OVERFLOW, "Device sent more data than requested"},
    {WDU_ERR_NOT_IMPLEMENTED, "Function not implemented"},
    {WDU_ERR_STALL, "Pipe stalled by the device"},
    {WDU_ERR_TRANSACTION, "USB transaction error"},
};

}  // namespace

extern "C" const char* Stat2Str(DWORD status) {
    for (const StatusText& entry : kTexts)
        if (entry.status == status) return entry.text;
    return "Unrecognized error code";
}
