// The Halvo device as SNMP reporting knows it.
#include "halvo/device/HalvoSnmpSubject.h"

#include <cstring>

#include "common/EventLogger.h"
#include "device/DeviceState.h"
#include "device/DocumentTable.h"
#include "framework/FamilyTraits.h"
#include "framework/WorkerDevice.h"
#include "halvo/diag/HalvoDiagnostics.h"
#include "device/FeedingDevice.h"
#include "platform/clock.h"

namespace halvo {

CHalvoSnmpSubject::CHalvoSnmpSubject(IWorkerDevice& device, CDocumentTable& documents, CHalvoDiagnostics& diagnostics,
                                     const IFeedingDevice& parameters)
    : device_(device), documents_(documents), diagnostics_(diagnostics), parameters_(parameters) {
    counters_.lastSummaryTick = GetTickCount64();
}

bool CHalvoSnmpSubject::TakeState(uint32_t state) {
    const int32_t mapped = SnmpDeviceState(state);
    std::lock_guard<std::mutex> lock(mutex_);
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-IsSnmpStatusChanged(state:%d, Snmp:%d,%d)", static_cast<int>(state),
             states_.current, states_.previous);
    if (mapped < 0 || mapped == states_.current) return false;
    states_.previous = states_.current;
    states_.current = mapped;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "--Snmp state changed: %d->%d", states_.previous, states_.current);
    return true;
}

const char* CHalvoSnmpSubject::UsbDriverName() const { return device_.Traits().usbDriverName; }

uint32_t CHalvoSnmpSubject::SnmpSerialNumber() const { return device_.LogSerial(); }

SnmpDeviceStates CHalvoSnmpSubject::SnmpStates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
}

int32_t CHalvoSnmpSubject::SnmpMagneticFont() const {
    return static_cast<int32_t>(parameters_.CurrentParameters().MicrFont);
}

bool CHalvoSnmpSubject::SnmpCodeline(uint32_t documentId, std::string* line, char* rejectSymbol) {
    if (rejectSymbol) *rejectSymbol = static_cast<char>(parameters_.CurrentParameters().MicrRejectSymbol);
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* record = hold.Find(documentId);
    if (record && line) line->assign(record->codeline, strnlen(record->codeline, sizeof record->codeline));
    return record != nullptr;
}

bool CHalvoSnmpSubject::SnmpReadHistoricalSet(std::array<uint32_t, 15>& set) {
    return diagnostics_.InitializeHistoricalDataSet(set.data()) != 0;
}

SnmpDeviceFacts CHalvoSnmpSubject::SnmpFacts() {
    SnmpDeviceFacts facts;
    const uint32_t firmware = diagnostics_.FirmwareVersion();
    facts.firmwareVersion[0] = static_cast<uint8_t>(firmware >> 24);
    facts.firmwareVersion[1] = static_cast<uint8_t>(firmware >> 16);
    facts.modelText = diagnostics_.FirmwareText();
    return facts;
}

}  // namespace halvo
