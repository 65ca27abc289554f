// The library's attach and detach: the application object lives from one to the other,
// whether the host links the library or loads it.
#include "ApiApp.h"

namespace {

CApiApp* g_app = nullptr;

__attribute__((constructor)) void AttachLibrary() {
    g_app = new CApiApp();
    g_app->InitInstance();
}

__attribute__((destructor)) void DetachLibrary() {
    if (!g_app) return;
    g_app->ExitInstance();
    delete g_app;
    g_app = nullptr;
}

}  // namespace

CApiApp* TheApi() { return g_app; }
