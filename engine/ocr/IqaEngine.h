// The engine's image-quality checks through the recognition front end: the binding of its
// image entries, each device's image-quality context with its channel, and the check of one
// image slot.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "settings/IqaContext.h"

// The 228-byte block of one checked image: values 0 to 29, two reserved words, values 30 to 33,
// value 34 (float), the front and rear compressed sizes, then the results of tests 1 to 11,
// 13, two reserved words and 15 to 18.
inline constexpr uint32_t kIqaResultBlockBytes = 228;

// Binds the image-quality entries from the front end whose handle `frontEnd` points to; 1
// when all are bound, 0 otherwise (also for a null pointer or handle).
int EngineLoad(HMODULE* frontEnd);
void IQASetLogId(IqaContext& context, const char* logId);
void IQASetTablePath(IqaContext& context, const char* path);
// 0 ready, -1 failure.
int IQAEngineStartUp(IqaContext& context);
// 0 (also when not ready), -1 when a close fails.
int IQAEngineShutDown(IqaContext& context);
// Runs the enabled tests of `slot` on a BMP, JPEG or little-endian TIFF front of `frontSize`
// bytes (with an optional rear image for the tests that compare or look at both) and copies the
// results and values into `out`; 1, or 0 with the context's last error set (`out` untouched).
int CheckImage(IqaContext& context, const uint8_t* front, uint32_t frontSize, int frontDpi, const uint8_t* rear,
               uint32_t rearSize, int rearDpi, uint32_t slot, uint8_t out[kIqaResultBlockBytes]);
// 1 when `slot` has its image checking on.
int IQAIsImageEnabled(const IqaContext& context, uint32_t slot);
// 1 when the dimension-mismatch test of `slot` needs the rear image as the flags ask.
int IQAIsTest16Active(const IqaContext& context, uint32_t slot, int e, int h, int w);
// 1 when the carbon-strip test of `slot` is on.
int IQAIsTest17Enabled(const IqaContext& context, uint32_t slot);
