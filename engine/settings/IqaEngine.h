// The image-quality binding on the recognition front end and the start-up of a device's
// image-quality context. The front end is not bound in this build (see OcrEngine.h), so the
// binding fails and a context never becomes ready.
#pragma once

#include "platform/wintypes.h"
#include "settings/IqaContext.h"

// Binds the image-quality entries from the front end whose handle `frontEnd` points to; 1
// when all are bound, 0 otherwise (also for a null pointer or handle).
int EngineLoad(HMODULE* frontEnd);
void IQASetLogId(IqaContext& context, const char* logId);
void IQASetTablePath(IqaContext& context, const char* path);
// 0 ready, -1 failure.
int IQAEngineStartUp(IqaContext& context);
// 0 (also when not ready).
int IQAEngineShutDown(IqaContext& context);
