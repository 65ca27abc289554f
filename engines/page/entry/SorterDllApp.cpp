// The page-scanner engine's identity: its names, its one-instance lock, its SNMP name and type,
// its registry table, its scanners' USB identity, the limits of its photocell and
// historical-counter entries and its device objects.
#include "page/entry/SorterDllApp.h"

#include "page/device/SorterDevice.h"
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

std::unique_ptr<halvo::CSorterDevice> MakePageDevice(const char* serialNumber, const EngineServices& services) {
    return std::make_unique<CSorterDevice>(serialNumber, services);
}

// A start-up neither waits for the Varnek models nor needs a code-line recogniser, and its
// device samples no images for the SNMP side's image-quality analysis.
const halvo::BranchDevices kDevices{.make = &MakePageDevice, .needsRecogniser = false, .samplesImageQuality = false};

}  // namespace

CSorterDllApp::CSorterDllApp() : halvo::CSorterDllApp(kIdentity, kUsbIdentity, kLimits, kDevices) {}

}  // namespace page
