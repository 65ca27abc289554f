// The per-session log of the code-line reader. It accepts every call and keeps nothing:
// diagnostics that reach a file go to the shared log instead.
#pragma once

#include <cstdint>

#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CGlyptorLogger {
public:
    Glyptor_Status EnableLog(const char* folder, uint8_t level);
    Glyptor_Status Log(const SGlyptor_LogInfo& record, const char* operation);
    Glyptor_Status SetLogLevel(uint8_t level);
    Glyptor_Status DisableLog();

private:
    // Kept for the exported class's size; nothing reads them.
    [[maybe_unused]] int32_t level_ = 0;
    [[maybe_unused]] int32_t enabled_ = 0;
};
static_assert(sizeof(CGlyptorLogger) == 8);
