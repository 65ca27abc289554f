// The inert session log.
#include "glyptor/GlyptorLogger.h"

Glyptor_Status CGlyptorLogger::EnableLog(const char*, uint8_t) { return Glyptor_SUCCESS; }

Glyptor_Status CGlyptorLogger::Log(const SGlyptor_LogInfo&, const char*) { return Glyptor_SUCCESS; }

Glyptor_Status CGlyptorLogger::SetLogLevel(uint8_t) { return Glyptor_SUCCESS; }

Glyptor_Status CGlyptorLogger::DisableLog() { return Glyptor_SUCCESS; }
