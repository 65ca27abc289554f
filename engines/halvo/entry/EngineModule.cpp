// The engine library's attach and detach hooks and its application object.
#include "entry/EngineModule.h"

#include "halvo/entry/SorterDllApp.h"
#include "platform/module.h"

using HalvoModule = EngineModule<halvo::CSorterDllApp>;

halvo::CSorterDllApp* TheHalvoApp() { return HalvoModule::Get(); }

IEntryApplication* TheEntryApplication() { return TheHalvoApp(); }

extern "C" SORVEL_EXPORT int SorvelModuleAttach() { return HalvoModule::Attach(); }

extern "C" SORVEL_EXPORT void SorvelModuleDetach() { HalvoModule::Detach(); }
