// The request server's calls on the Quirn device.
#include "quirn/entry/ServedQuirnScanner.h"

#include "quirn/device/SorterDevice.h"

namespace {

constexpr uint32_t kPrinterLiftFeature = 58;  // non-zero: the four-area printer

}  // namespace

uint32_t CServedQuirnScanner::State() { return Device().GetDeviceState(); }

void CServedQuirnScanner::SetState(uint32_t state) { Device().SetDeviceState(state, __LINE__, 1); }

void CServedQuirnScanner::EventTarget(HWND* window, UINT* message) {
    Device().Workers().GetBridgeTarget(window, message);
}

void CServedQuirnScanner::SetEventTarget(HWND window, UINT message) {
    Device().Workers().SetBridgeTarget(window, message);
}

requestserver::ParameterSet CServedQuirnScanner::DocTypeRecords() {
    requestserver::ParameterSet records{};
    for (uint32_t type = 0; type < records.size(); ++type) records[type] = Device().DocTypeRecord(type);
    return records;
}

void CServedQuirnScanner::SetDocTypeRecords(const requestserver::ParameterSet& records) {
    for (uint32_t type = 0; type < records.size(); ++type) Device().SetDocTypeRecord(type, records[type]);
}

int CServedQuirnScanner::SetDeviceParameters(const _DeviceParameters& record) {
    return Device().SetDeviceParameters(record);
}

int CServedQuirnScanner::GetSorterParameter(uint32_t number, _AParameter* record) {
    return Device().GetSorterParameter(number, record);
}

int CServedQuirnScanner::SendSorterParameter(uint32_t number, uint32_t value) {
    return Device().SendSorterParameter(number, value);
}

bool CServedQuirnScanner::GetExtended(uint32_t number, int32_t* value) {
    DWORD type = 0, size = sizeof *value;
    return Device().ExtendedParams().GetParam(number, &type, value, &size) == 0;
}

bool CServedQuirnScanner::SetExtended(uint32_t number, int32_t value) {
    return Device().ExtendedParams().SetParam(number, &value, sizeof value) == 0;
}

int CServedQuirnScanner::OnLine() { return Device().OnLine(); }

int CServedQuirnScanner::StopFeeding() { return Device().StopFeeding(); }

int CServedQuirnScanner::StartFeeding() { return Device().StartFeeding(0); }

int CServedQuirnScanner::FreeTrack() { return Device().FreeTrack(1, 0); }

bool CServedQuirnScanner::IsTrackFree() {
    int free = 0;
    return Device().IsTrackFree(&free) && free;
}

bool CServedQuirnScanner::IsFeederEmpty(uint32_t feeder) {
    int empty = 0;
    return Device().IsSelectedFeederEmpty(feeder, &empty) && empty;
}

void CServedQuirnScanner::SetFeederInhibit(requestserver::FeederInhibit feeder, bool on) {
    CFeedingStateMachine& feeding = Device().Feeding();
    switch (feeder) {
        case requestserver::FeederInhibit::Cheque: feeding.ignoreChequeFeeder = on; break;
        case requestserver::FeederInhibit::Card: feeding.ignoreCardFeeder = on; break;
        case requestserver::FeederInhibit::Both: feeding.ignoreBothFeeders = on; break;
    }
}

bool CServedQuirnScanner::HasAreaPrinter() {
    uint32_t lift = 0;
    return Device().ServiceData().GetFeature(kPrinterLiftFeature, &lift, sizeof lift) && lift != 0;
}

int CServedQuirnScanner::SetPocketData(uint32_t documentId, uint8_t pocket) {
    return Device().Pockets().SetPocketData(documentId, pocket, 1);
}

void CServedQuirnScanner::SetAreaItem(uint32_t area, uint32_t item, const void* data, uint32_t size) {
    Device().Printer().SetPrinterParam(area, item, data, size);
}

void CServedQuirnScanner::SendSingleArea(const std::string* bitmap, uint32_t bitmapPosition, uint32_t inMemory) {
    LOGFONTA font{};
    Device().Printer().SendPrinterDataVesk(&font, bitmap ? nullptr : "", 0, bitmap ? bitmap->data() : nullptr,
                                           bitmapPosition, inMemory);
}
