// Log lines of the magnetic recogniser: kind "MESS", source name "Vostral", through the shared log.
#pragma once

#include "common/EventLogger.h"

#define VST_LOG(serial, ...)                                                                      \
    do {                                                                                          \
        if (EventLogger* vostralLogger_ = EventLogger::GetInstance(EventLogger::kOutputDebugger)) \
            vostralLogger_->Print("Vostral", __LINE__, (serial), LOG_MESS, __VA_ARGS__);          \
    } while (0)
