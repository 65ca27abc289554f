// The API library's log records: each names the source it belongs to (the public device
// exports, the numbered service exports, the SrApi functions) instead of its file.
#pragma once

#include <cstdint>

#include "common/EventLogger.h"

inline constexpr const char* kSourceSrApi = "SrApi";
inline constexpr const char* kSourceInterface = "SrApiInterface";
inline constexpr const char* kSourceHidden = "SrApiHiddenInterface";

#define API_LOG(source, kind, ...)                                                               \
    do {                                                                                         \
        if (EventLogger* sorvelLogger_ = EventLogger::GetInstance(EventLogger::kOutputDebugger)) \
            sorvelLogger_->Print((source), __LINE__, 0, (kind), __VA_ARGS__);                    \
    } while (0)

// The two error records of a function that reports API error 3 or 4 as its result; returns
// the code.
uint32_t ReturnApiError(const char* source, uint32_t code);
