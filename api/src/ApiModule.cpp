// The library's attach and detach: the application object lives from one to the other,
// whether the host links the library or loads it.
#include "ApiApp.h"
#include "common/EventLogger.h"

namespace {

CApiApp* g_app = nullptr;

__attribute__((constructor)) void AttachLibrary() {
    g_app = new CApiApp();
    g_app->InitInstance();
}

// The logger goes once the whole object has: its members log as they end (the dashboard
// thread), and a line logged after the logger went would make a new one, left behind.
__attribute__((destructor)) void DetachLibrary() {
    if (!g_app) return;
    g_app->ExitInstance();
    delete g_app;
    g_app = nullptr;
    if (EventLogger::IsCreated()) EventLogger::Destroy();
}

}  // namespace

CApiApp* TheApi() { return g_app; }
