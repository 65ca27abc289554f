// The application object of an engine built from the page-scanner sources: its names, its
// one-instance lock, its SNMP name and type, its registry table, its scanners' USB identity and
// the limits of its photocell and historical-counter entries from the engine's row, and its
// device objects.
#include "page/entry/SorterDllApp.h"

#include "page/device/SorterDevice.h"
#include "page/family/EngineRow.h"

namespace page {

namespace {

EngineIdentity IdentityOf(const EngineRow& row) {
    return {
        .engineName = row.family.engineName,
        .versionLabel = row.versionLabel,
        .logName = row.displayName,
        .callbackTag = row.callbackTag,
        .oneInstanceMutex = row.oneInstanceMutex,
        .powerWindowClass = row.displayName,
        .snmpType = row.family.snmpType,
        .registryTable = row.registryTable,
        .startupPolls = 21,
        .snmpName = row.snmpName,
    };
}

// The engine's photocells; the counters of processed documents, cards, frankings and pages; the
// engine's historical rows.
halvo::BranchLimits LimitsOf(const EngineRow& row) {
    return {.photocells = row.photocells, .historicalCounters = 4, .historicalRows = row.historicalRows};
}

std::unique_ptr<halvo::CSorterDevice> MakePageDevice(const char* serialNumber, const EngineServices& services) {
    return std::make_unique<CSorterDevice>(serialNumber, services);
}

// A start-up waits for no Varnek models. The page-scanner engine's neither needs a code-line
// recogniser nor gives its device to the SNMP side's image-quality sampling; the Tavik's takes
// the sampling before it reads the settings and needs the CorvanOCR front end.
halvo::BranchDevices DevicesOf(const EngineRow& row) {
    using halvo::ImageQualitySampling;
    using halvo::RecogniserCheck;
    return {.make = &MakePageDevice,
            .recogniser = row.needsCorvanOcr ? RecogniserCheck::CorvanOcr : RecogniserCheck::None,
            .imageQuality = row.needsCorvanOcr ? ImageQualitySampling::BeforeSettings : ImageQualitySampling::None};
}

}  // namespace

CSorterDllApp::CSorterDllApp()
    : halvo::CSorterDllApp(IdentityOf(Row()), Row().family.usb, LimitsOf(Row()), DevicesOf(Row())) {}

}  // namespace page
