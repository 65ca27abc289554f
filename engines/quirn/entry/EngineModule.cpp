// The engine library's attach and detach hooks: the application object lives from one to the
// other, and a refused start-up (another process holds the engine) refuses the load.
#include <memory>

#include "quirn/entry/SorterDllApp.h"
#include "platform/module.h"

namespace {

// Never destroyed with the program's statics: a host that keeps the engine loaded to its end
// leaves the object to the detach hook, which may never come.
std::unique_ptr<CSorterDllApp>& AppHolder() {
    static auto* holder = new std::unique_ptr<CSorterDllApp>;
    return *holder;
}

}  // namespace

CSorterDllApp* TheApp() { return AppHolder().get(); }

IEntryApplication* TheEntryApplication() { return TheApp(); }

extern "C" SORVEL_EXPORT int SorvelModuleAttach() {
    AppHolder() = std::make_unique<CSorterDllApp>();
    if (AppHolder()->InitInstance()) return 1;
    AppHolder()->ExitInstance();
    AppHolder().reset();
    return 0;
}

extern "C" SORVEL_EXPORT void SorvelModuleDetach() {
    if (!AppHolder()) return;
    AppHolder()->ExitInstance();
    AppHolder().reset();
}
