// Stand-ins for the maker's outside libraries, one file for all three: built once per library,
// each with only some of the entries the device binds, so that the device's log of missing
// entries and its calls of the bound ones can be seen.
#include <cstdint>

#include "platform/wintypes.h"

namespace {

void (*g_logCallback)(const char*) = nullptr;
uint32_t g_registeredSerial = 0;

}  // namespace

extern "C" {

#if defined(FAKE_PQA)
SORVEL_EXPORT int tarselIsPQAEnabled() { return 1; }
SORVEL_EXPORT int tarselMakeAnalysis() { return 1; }
#elif defined(FAKE_UPOCR)
SORVEL_EXPORT void addOCREngine(uint32_t serial) { g_registeredSerial = serial; }
SORVEL_EXPORT void OCR_setLogCallback(void (*callback)(const char*)) { g_logCallback = callback; }
#elif defined(FAKE_MOE)
SORVEL_EXPORT int MoCorvanFilterBuf2Buf() { return 1; }
SORVEL_EXPORT void MoCorvanSetLogCallback(void (*callback)(const char*)) { g_logCallback = callback; }
#endif

SORVEL_EXPORT void* FakeLogCallback() { return reinterpret_cast<void*>(g_logCallback); }
SORVEL_EXPORT uint32_t FakeRegisteredSerial() { return g_registeredSerial; }
}
