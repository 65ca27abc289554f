// The engine-level service calls: start-up wait and clean-up.
#include "common/EventLogger.h"
#include "entry/DeviceEntries.h"
#include "entry/SorterDllApp.h"

int svc000() {
    CSorterDllApp* app = TheApp();
    if (!app) return 0;
    LOG_LINE(0, LOG_EXCALL, "WAITFORSTARTUP()");
    return app->WaitForStartup();
}

void svc001() {
    CSorterDllApp* app = TheApp();
    if (!app) return;
    LOG_LINE(0, LOG_EXCALL, "DOCLEANUP()");
    app->Exit(0);
}

void svc002(int exitInstance) {
    CSorterDllApp* app = TheApp();
    if (!app) return;
    LOG_LINE(0, LOG_EXCALL, "DOCLEANUP2(%d)", exitInstance);
    app->Exit(exitInstance);
}
