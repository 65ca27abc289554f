// The device's side of SNMP reporting: its report to the agent, what the reporting object
// reads and keeps of it (states, counters, code lines, usage counters, options), the SNMP
// device state with its change trap, and its images for the image-quality sampling.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "quirn/device/SorterDevice.h"
#include "platform/module.h"
#include "snmp/Snmp.h"

namespace {

// The features the report describes the scanner by.
constexpr uint32_t kReportedFeatures[] = {5,  6,  7,  8,  9,  10, 14, 15, 17, 18, 19, 20, 23, 24, 25,
                                          26, 29, 30, 31, 32, 33, 34, 35, 37, 42, 43, 44, 47, 49, 50};
constexpr uint32_t kMaxPhotocells = 9;

// An address inside the engine library, for its file.
void ModuleAnchor() {}

}  // namespace

void CSorterDevice::SendSoftwareErrorTrap(int32_t code, const char* text) {
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendSwErrorTrap(this, quirn::kTraits.snmpType, code, text, &error);
}

std::unique_ptr<SnmpIqaImage> CSorterDevice::SampleImageQuality(uint32_t documentId, int front, const ImageEntry& image,
                                                                uint32_t resolution) {
    return snmp_ ? snmp_->SampleImageForIQA(this, documentId, image.buffer, image.size, resolution, front) : nullptr;
}

void CSorterDevice::QueueImageQualitySample(std::unique_ptr<SnmpIqaImage> sample) {
    if (snmp_) snmp_->AddImageForIQATrap(std::move(sample));
}

int CSorterDevice::IsSnmpStatusChanged() {
    const uint32_t state = status_.State();
    std::lock_guard<std::mutex> lock(snmpStateMutex_);
    LOG_LINE(numericSerial_, LOG_CALL, "-IsSnmpStatusChanged(state:%d, Snmp:%d,%d)", static_cast<int>(state),
             snmpState_, snmpPreviousState_);
    const int32_t mapped = SnmpDeviceState(state);
    if (mapped < 0 || mapped == snmpState_) return 0;
    snmpPreviousState_ = snmpState_;
    snmpState_ = mapped;
    LOG_LINE(numericSerial_, LOG_MESS, "--Snmp state changed: %d->%d", snmpPreviousState_, snmpState_);
    return 1;
}

int CSorterDevice::SnmpSendDeviceStateChangeTrap(int check) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SnmpSendDeviceStateChangeTrap(%d)", check);
    if (check && !IsSnmpStatusChanged()) return 0;
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendDeviceStateChangeTrap(this, quirn::kTraits.snmpType, &error, 1);
    return 1;
}

void CSorterDevice::SnmpReportStartingUp() {
    {
        std::lock_guard<std::mutex> lock(snmpStateMutex_);
        snmpPreviousState_ = snmpState_;
        snmpState_ = SnmpDeviceState(kDeviceStateStartingUp);
    }
    SnmpSendDeviceStateChangeTrap(0);
}

SnmpDeviceStates CSorterDevice::SnmpStates() const {
    std::lock_guard<std::mutex> lock(snmpStateMutex_);
    return {snmpState_, snmpPreviousState_};
}

int32_t CSorterDevice::SnmpMagneticFont() const { return static_cast<int32_t>(CurrentParameters().MicrFont); }

bool CSorterDevice::SnmpCodeline(uint32_t documentId, std::string* line, char* rejectSymbol) {
    if (rejectSymbol) *rejectSymbol = static_cast<char>(CurrentParameters().MicrRejectSymbol);
    CDocumentTable::Hold hold(bookkeeping_.Table());
    const DocumentRecord* record = hold.Find(documentId);
    if (record && line) line->assign(record->codeline, strnlen(record->codeline, sizeof record->codeline));
    return record != nullptr;
}

bool CSorterDevice::SnmpReadHistoricalSet(std::array<uint32_t, 15>& set) {
    return serviceData_->InitializeHistoricalDataSet(set.data()) != 0;
}

SnmpDeviceFacts CSorterDevice::SnmpFacts() {
    SnmpDeviceFacts facts;
    const DeviceConfiguration configuration = Configuration();
    const BoardInformation board = serviceData_->Board();
    const AcquisitionState acquisition = Acquisition();
    char model[DeviceConfiguration::kModelTextBytes + 1] = {};
    std::memcpy(model, configuration.modelText, DeviceConfiguration::kModelTextBytes);
    facts.optionSetId = model;
    facts.modelText = model;
    facts.optionSetSerial = std::string(board.serialText, strnlen(board.serialText, sizeof board.serialText));
    const uint32_t firmware = FirmwareVersion();
    facts.firmwareVersion[0] = static_cast<uint8_t>(firmware >> 16);
    facts.firmwareVersion[1] = static_cast<uint8_t>(firmware >> 8);
    for (uint32_t feature : kReportedFeatures)
        serviceData_->GetFeature(feature, &facts.feature[feature], sizeof(uint32_t));
    facts.magneticReading = configuration.micrHead != 0 || facts.feature[8] || facts.feature[9];
    facts.printing = configuration.printer != PrinterKind::None;
    facts.printHeadOption = configuration.printer == PrinterKind::MultiLine;
    facts.imageRecognition = IsOcrReady();
    facts.recognitionStarted = IsOcrReady();
    facts.capabilityA = board.capabilityFlags[0] != 0;
    facts.capabilityB = board.capabilityFlags[1] != 0;
    facts.capabilityC = board.capabilityFlags[2] != 0;
    facts.frontSensorType = acquisition.sensorType[0];
    facts.rearSensorType = acquisition.sensorType[1];
    return facts;
}

int CSorterDevice::SnmpSendDeviceReport(uint32_t photocells) {
    if (!snmp_ || !snmp_->IsStarted()) return 0;
    std::array<uint32_t, 15> historical{};
    const bool counted = serviceData_->InitializeHistoricalDataSet(historical.data()) != 0;
    const std::string modulePath = platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor));
    SnmpReportTexts texts;
    char text[250] = {};
    COmnelUtils utils;
    utils.GetFileVersionString(text, sizeof text, nullptr, modulePath.c_str(), "Quirn Engine", 0);
    texts[0] = text;
    texts[1] = FirmwareVersionText();
    const BoardInformation board = serviceData_->Board();
    std::snprintf(text, sizeof text, "%u.%u", board.versionMajor, board.versionMinor);
    texts[2] = text;
    std::memset(text, 0, sizeof text);
    utils.GetUsbDriverVersion(text, sizeof text, Traits().usbDriverName);
    texts[3] = text;
    SnmpPhotocell entries[kMaxPhotocells];
    const uint32_t count = std::min(photocells, kMaxPhotocells);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t value = 0;
        entries[i].index = i;
        if (diagnostics_.GetPhotocellDac(i, &value)) entries[i].value = value;
    }
    int32_t error = 0;
    return snmp_->SnmpSendDeviceReport(this, quirn::kTraits.snmpType, modulePath.c_str(), &texts,
                                       counted ? &historical : nullptr, entries, count, &error, 1, 1);
}
