// A library for the module-loading tests; its attach hook refuses when TEST_MODULE_REFUSE is set.
#include <cstdlib>

namespace {
int g_attached = 0;
}

extern "C" __attribute__((visibility("default"))) int TestModuleAnswer() { return 42; }
extern "C" __attribute__((visibility("default"))) int TestModuleAttached() { return g_attached; }

extern "C" __attribute__((visibility("default"))) int SorvelModuleAttach() {
    if (std::getenv("TEST_MODULE_REFUSE")) return 0;
    ++g_attached;
    return 1;
}

extern "C" __attribute__((visibility("default"))) void SorvelModuleDetach() { --g_attached; }
