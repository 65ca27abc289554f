// The engine library's attach and detach hooks and its application object.
#include "entry/EngineModule.h"

#include "page/entry/SorterDllApp.h"
#include "platform/module.h"

using PageModule = EngineModule<page::CSorterDllApp>;

IEntryApplication* TheEntryApplication() { return PageModule::Get(); }

extern "C" SORVEL_EXPORT int SorvelModuleAttach() { return PageModule::Attach(); }

extern "C" SORVEL_EXPORT void SorvelModuleDetach() { PageModule::Detach(); }
