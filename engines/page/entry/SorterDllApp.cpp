// The page-scanner engine's identity: its names, its one-instance lock, its SNMP name and type,
// its registry table, its scanners' USB identity and the limits of its photocell and
// historical-counter entries.
#include "page/entry/SorterDllApp.h"

#include "page/family/PageIdentity.h"
#include "page/family/PageRegistry.h"

namespace page {

namespace {

const EngineIdentity kIdentity{
    .engineName = CSorterDllApp::kEngineName,
    .versionLabel = "Lorix Page Scanner Extension Engine",
    .logName = "Lorix Page Scanner Extension",
    .callbackTag = "LXA4",
    .oneInstanceMutex = "__LX-A4Pg_OneInstanceTest__",
    .powerWindowClass = "Lorix Page Scanner Extension",
    .snmpType = 6,
    .registryTable = &kRegistryTable,
    .startupPolls = 21,
    .snmpName = "LXA4Engine",
};

// Nine photocells; the counters of processed documents, cards, frankings and pages.
const halvo::BranchLimits kLimits{.photocells = 9, .historicalCounters = 4};

}  // namespace

CSorterDllApp::CSorterDllApp() : halvo::CSorterDllApp(kIdentity, kUsbIdentity, kLimits) {}

}  // namespace page
