// The error records of results 3 and 4.
#include "ApiLog.h"

#include "SorvelAPI.h"

uint32_t ReturnApiError(const char* source, uint32_t code) {
    API_LOG(source, LOG_ERROR, "%s",
            code == ApiErrorInvalidParameter ? "Invalid SRAPI parameter" : "Internal SRAPI error");
    API_LOG(kSourceSrApi, LOG_ERROR, "SETTING AND RETURNING API ERROR %d, Device Id %d", static_cast<int>(code), 0);
    return code;
}
