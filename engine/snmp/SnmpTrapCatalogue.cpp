// The trap catalogue: one row per trap, in the order of the SnmpTrap enumeration.
#include "snmp/SnmpTrapCatalogue.h"

#include <iterator>

#include "snmp/SnmpDevice.h"

namespace {

constexpr SnmpTrapKind kCatalogue[] = {
    {SnmpTrap::GenericInfo, 0x2A0A1, kSnmpDevice, 4, -1, "SnmpSendGenericInfoTrap", "send Generic Info Trap",
     "Generic Info Trap", "sorvelGenericInfo"},
    {SnmpTrap::GenericInfoLibrary, 0x2A0A1, kSnmpLibrary, 4, -1, "SnmpSendGenericInfoTrap", "send Generic Info Trap",
     "Generic Info Trap", "sorvelGenericInfo"},
    {SnmpTrap::LibraryKeepAlive, 0x2A0A2, kSnmpLibrary, 6, -1, "SnmpSendLibraryKeepAliveTrap",
     "send Library Keep Alive Trap", "Library KeepAlive Trap", "sorvelLibraryKeepAlive"},
    {SnmpTrap::IqaTest, 0x2A0A3, kSnmpDevice, 7, -1, "SnmpSendIqaTestTrap", "send Device IQA Test Trap",
     "Device IQA Test Trap", "sorvelIqaTest"},
    {SnmpTrap::JobEnd, 0x2A0A4, kSnmpDevice, 2, -1, "SnmpSendJobEndTrap", "send Job End Trap", "Job End Trap",
     "sorvelJobEnd"},
    {SnmpTrap::MicrReject, 0x2A0A5, kSnmpDevice, 4, kCounterMicrRejects, "SnmpSendMicrRejectTrap",
     "send Micr Reject Trap", "Micr Reject Trap", "sorvelMicrReject"},
    {SnmpTrap::LibraryStateChange, 0x2A0A6, kSnmpLibrary, 3, -1, "SnmpSendLibraryStateChangeTrap",
     "send Library Status Change Trap", "Library State Change Trap", "sorvelLibraryStateChange"},
    {SnmpTrap::StateChange, 0x2A0A7, kSnmpDevice, 3, -1, "SnmpSendDeviceStateChangeTrap",
     "send Device Status Change Trap", "Trap", "sorvelDeviceStateChange"},
    {SnmpTrap::Jam, 0x2A0A8, kSnmpDevice, 1, kCounterJams, "SnmpSendJamTrap", "send Jam Trap", "Jam Trap", "sorvelJam"},
    {SnmpTrap::NewDoc, 0x2A0A9, kSnmpDevice, 1, kCounterDocumentsRead, "SnmpSendNewDocTrap", "send New Doc Trap",
     "New Doc Trap", "sorvelNewDocument"},
    {SnmpTrap::DocCompleted, 0x2A0AA, kSnmpDevice, 1, kCounterDocumentsCompleted, "SnmpSendDocCompletedTrap",
     "send Doc Completed Trap", "Doc Completed Trap", "sorvelDocumentCompleted"},
    {SnmpTrap::MicrReading, 0x2A0AB, kSnmpDevice, 2, kCounterMicrRead, "SnmpSendMicrReadingTrap",
     "send Micr Reading Trap", "Micr Reading Trap", "sorvelMicrReading"},
    {SnmpTrap::KeepAlive, 0x2A0AC, kSnmpDevice, 10, -1, "SnmpSendDeviceKeepAliveTrap", "enqueue Device KeepAlive Trap",
     "Device KeepAlive Trap", "sorvelDeviceKeepAlive"},
    {SnmpTrap::Sensor, 0x2A0AD, kSnmpDevice, 4, -1, "SnmpSendSensorTrap", "send Sensor Trap", "Sensor Trap",
     "sorvelSensor"},
    {SnmpTrap::CartridgeEmpty, 0x2A0AF, kSnmpDevice, 4, -1, "SnmpSendPrinterCartridgeEmptyTrap",
     "send Printer Cartridge Empty Trap", "Printer Cartridge Empty Trap", "sorvelPrinterCartridgeEmpty"},
    {SnmpTrap::Historical, 0x2A0B0, kSnmpDevice, 14, -1, "SnmpSendHistoricalDataTrap", "send Historical Data Trap",
     "Historical Data Trap", "sorvelHistoricalData"},
    {SnmpTrap::ExtData1, 0x2A0B1, kSnmpDevice, 23, -1, "SnmpSendDeviceExtData1Trap", "send Device Extended Data 1 Trap",
     "Device Extended Data 1 Trap", "sorvelDeviceExtendedData1"},
    {SnmpTrap::ExtData2, 0x2A0B2, kSnmpDevice, 29, -1, "SnmpSendDeviceExtData2Trap", "send Device Extended Data 2 Trap",
     "Device Extended Data 2 Trap", "sorvelDeviceExtendedData2"},
    {SnmpTrap::SummaryOpData, 0x2A0B3, kSnmpDevice, 14, -1, "SnmpSendSummaryOpDataTrap", "send Summary Op Data Trap",
     "Summary Op Data Trap", "sorvelSummaryOperationData"},
    {SnmpTrap::AppError, 0x2A0B4, kSnmpLibrary, 4, -1, "SnmpSendAppErrorTrap", "send App Error Trap", "App Error Trap",
     "sorvelApplicationError"},
    {SnmpTrap::DeviceError, 0x2A0B5, kSnmpDevice, 3, -1, "SnmpSendDeviceErrorTrap", "send Device Error Trap",
     "Device Error Trap", "sorvelDeviceError"},
    {SnmpTrap::SwError, 0x2A0B6, kSnmpDevice, 3, -1, "SnmpSendSwErrorTrap", "send SW Error Trap", "SW Error Trap",
     "sorvelSoftwareError"},
    {SnmpTrap::SwErrorLibrary, 0x2A0B6, kSnmpLibrary, 3, -1, "SnmpSendSwErrorTrap", "send SW Error Trap",
     "SW Error Trap", "sorvelSoftwareError"},
    {SnmpTrap::UsbDriverError, 0x2A0B7, kSnmpDevice, 5, -1, "SnmpSendUsbDriverErrorTrap", "send USB Error Trap",
     "USB Error Trap", "sorvelUsbDriverError"},
    {SnmpTrap::PaperError, 0x2A0B8, kSnmpDevice, 3, -1, "SnmpSendPaperErrorTrap", "send Paper Error Trap",
     "Paper Error Trap", "sorvelPaperError"},
    {SnmpTrap::OcrSummary, 0x2A0B9, kSnmpDevice, 4, -1, "SnmpSendSummaryOcrCodelineDataTrap",
     "send Summary Op Data Trap", "Summary Op Data Trap", "sorvelCodelineRecognitionSummary"},
};

static_assert(std::size(kCatalogue) == static_cast<size_t>(SnmpTrap::OcrSummary) + 1);

constexpr bool InEnumerationOrder() {
    for (size_t i = 0; i < std::size(kCatalogue); ++i)
        if (static_cast<size_t>(kCatalogue[i].trap) != i) return false;
    return true;
}
static_assert(InEnumerationOrder());

}  // namespace

const SnmpTrapKind& TrapKind(SnmpTrap trap) { return kCatalogue[static_cast<size_t>(trap)]; }

std::span<const SnmpTrapKind> TrapCatalogue() { return kCatalogue; }
