// The engine library's attach and detach hooks and its application object.
#include "entry/EngineModule.h"

#include "platform/module.h"
#include "quirn/entry/SorterDllApp.h"

using QuirnModule = EngineModule<CSorterDllApp>;

CSorterDllApp* TheApp() { return QuirnModule::Get(); }

IEntryApplication* TheEntryApplication() { return TheApp(); }

extern "C" SORVEL_EXPORT int SorvelModuleAttach() { return QuirnModule::Attach(); }

extern "C" SORVEL_EXPORT void SorvelModuleDetach() { QuirnModule::Detach(); }
