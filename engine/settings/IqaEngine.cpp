// Image-quality binding and contexts over an unbound front end.
#include "settings/IqaEngine.h"

#include "common/EventLogger.h"

int EngineLoad(HMODULE* frontEnd) {
    LOG_LINE(0, LOG_CALL, "--EngineLoad(0X%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(frontEnd)));
    return 0;
}

void IQASetLogId(IqaContext& context, const char* logId) { context.logId = logId ? logId : ""; }

void IQASetTablePath(IqaContext& context, const char* path) { context.tablePath = path ? path : ""; }

int IQAEngineStartUp(IqaContext& context) {
    LOG_LINE(0, LOG_CALL, "--IQA EngineStartUp");
    context.ready = 0;
    LOG_LINE(0, LOG_ERROR, "--IQA not loaded");
    return -1;
}

int IQAEngineShutDown(IqaContext& context) {
    LOG_LINE(0, LOG_CALL, "--IQA EngineShutDown(%u)", static_cast<unsigned>(context.ready));
    return 0;
}
