// The Halvo device object: construction and destruction, its shut-down, state and errors,
// exceptions, what the connection's start-up asks of it, and its SNMP reporting.
#include "halvo/device/SorterDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "halvo/diag/HalvoTrainingSet.h"
#include "halvo/family/HalvoTraits.h"
#include "halvo/protocol/Requests.h"
#include "ocr/OcrEngine.h"
#include "pipeline/BridgeThread.h"
#include "platform/module.h"
#include "platform/virtual_memory.h"
#include "settings/RegistryParams.h"
#include "snmp/Snmp.h"

namespace halvo {

namespace {

constexpr int32_t kTrapSoftwareOverload = 14;
constexpr int32_t kTrapTransferLost = 8;
constexpr int32_t kShutdownTrap = 8;
constexpr uint32_t kHandDropTickMs = 25;

// The folder of the code the device object is part of: the engine library's.
void ModuleAnchor() {}

EngineServices WithDefaults(EngineServices services, const FamilyTraits& family) {
    if (services.engineFolder.empty())
        services.engineFolder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&ModuleAnchor));
    if (services.registryPath.empty()) services.registryPath = family.registryKey;
    return services;
}

uint32_t SerialOf(const char* text) { return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 0; }

}  // namespace

const BranchDeviceTraits kHalvoDevice{
    .family = &kTraits,
    .threadFamily = "Hv",
    .reportLabel = "Halvo Engine",
    .rotationReserveBytes = CSorterDevice::kRotationReserveBytes,
    .startUpResolution = 300,
    .firmwareGateAlways = false,
    .overrideOption = 0,
    .statusBytes = kStatusBytes,
    .deviceFolderCode = 3,
};

CSorterDevice::CSorterDevice(const char* serialNumber, const EngineServices& services)
    : CSorterDevice(serialNumber, services, kHalvoDevice) {}

CSorterDevice::CSorterDevice(const char* serialNumber, const EngineServices& services, const BranchDeviceTraits& branch)
    : CDeviceCore(*branch.family, branch.threadFamily, services.powerWindow),
      branch_(branch),
      services_(WithDefaults(services, *branch.family)),
      numericSerial_(SerialOf(serialNumber)),
      serialGiven_(serialNumber != nullptr),
      overrides_(std::make_unique<CParamsOverride>(nullptr, services_.registryPath.c_str(), numericSerial_.load(),
                                                   branch.overrideOption)),
      extendedParams_(std::make_unique<CExtendedParams>(services_.registryPath.c_str(), numericSerial_.load())),
      parameters_(*this, overrides_.get()),
      micrReader_(numericSerial_.load(), nullptr) {
    const uint32_t serial = numericSerial_;
    std::snprintf(serialNumber_, sizeof serialNumber_, "%s", serialNumber ? serialNumber : "0");
    recognition_.BindLibraries(services_, serial, serialGiven_, branch.family->outsideLibraries);
    rotationReserve_ = VirtualAlloc(nullptr, branch.rotationReserveBytes, MEM_RESERVE, PAGE_READWRITE);
    // A failed reservation is not fatal: rotating a side's image then fails.
    if (rotationReserve_) LOG_LINE(serial, LOG_MESS, "-Rotate Buff Reserve, successful");
    else LOG_LINE(serial, LOG_ERROR, "-Rotate Buff Reserve failed: Could not retrive error");
    acquisition_.SetRotationRegion(rotationReserve_, branch.rotationReserveBytes);
    snmp_ = CSnmp::GetInstance();
    snmp_->SetLibraryPath((services_.engineFolder + "/").c_str());
    recognition_.StartContexts(services_, serial, serialNumber_);
    SetCoreLogSerial(serial);
    feeding_.SetFamilyStep(&feedingStep_);
}

// The threads go before the scanner is let go; the scanner before the recognition contexts.
CSorterDevice::~CSorterDevice() {
    // Threads still there when the device goes (a start-up that failed half way) end now.
    workers_.EndRemaining();
    if (snmp_) snmp_->ForgetIqaDevice(&snmpSubject_);
    KillDocuments(false, 0);
    SetDeviceState(kDeviceStateShutDown, __LINE__, 1);
    if (snmp_ && snmp_->IsStarted() && snmpRegistered_)
        snmpRegistered_ = snmp_->DisconnetDeviceFromAgent(branch_.family->snmpType, numericSerial_, "") == 0;
    if (rotationReserve_) VirtualFree(rotationReserve_, 0, MEM_RELEASE);
    if (IsConnected()) UsbDisconnect(1, 0, 1);
    // A device deleted without its shut-down still closes its recognition contexts.
    if (recognition_.Ocr() || recognition_.Iqa()) recognition_.EndContexts(numericSerial_);
    recognition_.FreeLibraries();
}

int CSorterDevice::DeviceShutdown() {
    const uint32_t tag = numericSerial_;
    LOG_LINE(tag, LOG_CALL, "-DeviceShutdown()");
    int32_t error = 0;
    if (snmp_) snmp_->SnmpCheckSummaryTrap(&snmpSubject_, branch_.family->snmpType, &error, 1);
    shuttingDown_ = true;
    // The polling step runs its connection sequence under the document-list lock: holding it
    // keeps the stop from landing inside that sequence (the polling thread's end lets it go).
    bookkeeping_.Table().Lock();
    int result = 1;
    if (!workers_.EndPollingThread(1)) {
        LOG_LINE(tag, LOG_ERROR, "-EndPollingThread failed");
        SendSoftwareErrorTrap(kShutdownTrap, "EndPollingThread failed");
        result = 0;
    }
    UsbDisconnect(0, 0, 1);
    if (!EndWorkersAfterPolling()) result = 0;
    LOG_LINE(tag, LOG_MESS, "-CorvanOCR end");
    recognition_.EndContexts(tag);
    shuttingDown_ = false;
    return result;
}

int CSorterDevice::ReadSideImage(ImageBufferDescriptor& descriptor) {
    const Acquisition acquisition = inForce_->CurrentAcquisition();
    const int side = descriptor.side == 1 ? 0 : 1;
    CHalvoAcquisition::SideSettings settings;
    settings.dpi = acquisition.resolution[side];
    settings.saveNativeImage = services_.params && services_.params->SaveNativeImage != 0;
    descriptor.colourMode = static_cast<int32_t>(acquisition.colour[side]);
    return acquisition_.ReadSide(descriptor, bufferManager_.ImageBufferSize(),
                                 acquisition.colour[side] == kTrueColourMode, settings);
}

int CSorterDevice::ReadBothSides(ImageBufferDescriptor& front, ImageBufferDescriptor& rear) {
    return ReadSideImage(front) && ReadSideImage(rear) ? 1 : 0;
}

uint32_t CSorterDevice::GetTransferMode() const {
    std::lock_guard<std::mutex> lock(runMutex_);
    return runProcessing_.BothSidesInOneTransfer() ? 2 : 0;
}

int CSorterDevice::Unavailable(const char* what) {
    LOG_LINE(numericSerial_, LOG_ERROR, "-%s: not available on this scanner yet", what);
    SetDeviceError(kUnavailableError, __LINE__);
    return 0;
}

int CSorterDevice::SetDeviceState(uint32_t state, int line, int notify) {
    LOG_LINE(numericSerial_, LOG_CALL, "SetDeviceState(devID=%u, curr=%u, new=%u) line:%d", DeviceId(), state_.load(),
             state, line);
    if (state > kMaxDeviceState) return 0;
    const bool changed = state_.exchange(state) != state;
    if (changed && snmpRegistered_) SnmpSendDeviceStateChangeTrap(notify);
    return 1;
}

int CSorterDevice::SetDeviceError(uint32_t code, int line) {
    if (code > kMaxDeviceError) {
        LOG_LINE(numericSerial_, LOG_ERROR, "SetDeviceError(): Wrong device error %u", code);
        return 0;
    }
    const uint32_t old = deviceError_.exchange(code);
    if (old != code) LOG_LINE(numericSerial_, LOG_MESS, "SetDeviceError(): %u -> %u (line:%d)", old, code, line);
    return 1;
}

void CSorterDevice::SetApiError(uint32_t code) {
    if (services_.setApiError) services_.setApiError(code);
}

std::unique_ptr<CHalvoDiagnostics> CSorterDevice::MakeDiagnostics() {
    DiagnosticsOwner& owner = *this;
    if (branch_.makeDiagnostics) return branch_.makeDiagnostics(commands_, owner);
    return std::make_unique<CHalvoDiagnostics>(commands_, owner);
}

int CSorterDevice::GetDeviceFeature(uint32_t item, void* buffer, uint32_t size) {
    FeatureFacts facts;
    facts.vuvadLoaded = OCRIsVuvadLoaded() != 0;
    facts.micrOcrAvailable = Facts().MicrOcrAvailable();
    return GetFeature(*this, facts, item, buffer, size);
}

void CSorterDevice::ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) {
    if (IsConnected()) readings_.ReadJamDetails();
    CDeviceCore::ReportException(code, documentId, trapType, text);
}

void CSorterDevice::SignalSoftwareOverload(uint32_t, uint32_t, uint32_t documentId) {
    LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD ID %u", documentId);
    feeding_.errorStop = true;
    feeding_.RequestStop(__LINE__);
    // The document is named, so that it ends with its exception rather than with the run.
    ReportException(kDeviceErrorSoftwareOverload, documentId, kTrapSoftwareOverload, "Software Overload Condition");
}

void CSorterDevice::TransferThreadLost() {
    LOG_LINE(numericSerial_, LOG_ERROR, "-TRASF thread ended");
    if (state_ == kDeviceStateFeeding)
        ReportException(kDeviceErrorAcquisition, 0, kTrapTransferLost, "Transfer thread ended");
}

void CSorterDevice::AdoptSerial(const char* serialText) {
    const uint32_t serial = SerialOf(serialText);
    numericSerial_ = serial;
    SetCoreLogSerial(serial);
    LOG_LINE(serial, LOG_MESS, "-Serial number of the scanner taken: %s", serialText);
}

bool CSorterDevice::AnnounceDisconnected(DWORD ms) {
    CBridgeThread* bridge = workers_.Bridge();
    if (!bridge) return false;
    workers_.BridgeQueue().Put(CBridgeThread::kDisconnected, 0, nullptr);
    bridge->WaitForDisconnectDelivered(ms);
    return true;
}

uint32_t CSorterDevice::AutoUpdate() const { return services_.params ? services_.params->AutoUpdate.load() : 0; }

bool CSorterDevice::LocksOldFirmware() const { return branch_.firmwareGateAlways || AutoUpdate() != 0; }

int CSorterDevice::ReadHistoricalData() {
    diagnostics_->TraceRomData();
    return 1;
}

void CSorterDevice::ResetStartUpResolutions() {
    const uint32_t dpi = branch_.startUpResolution;
    commands_.SendHWAcquisitionDPI2(dpi, dpi, dpi, dpi);
    commands_.SendCompressionSettings(0, 0);
}

int CSorterDevice::SelectTrainingSet(uint32_t micrHeadId) { return SetTrelvinTrainingSet(micrReader_, micrHeadId); }

int CSorterDevice::ReadSorterStatus(int line, uint32_t* word) {
    const int read = readings_.ReadSorterStatus(line);
    if (read && word) *word = readings_.StatusWord();
    return read;
}

int CSorterDevice::SendDeviceFlags(const void* context, uint32_t flagA, uint32_t flagB, uint32_t flagC) {
    return commands_.SendOperationsFlags(static_cast<const uint32_t*>(context), flagA, flagB, flagC);
}

int CSorterDevice::SendPostAcquisitionCommand(uint32_t code, uint8_t value1, uint8_t value2, uint32_t) {
    return diagnostics_->SendPostAcquisitionCommand(code, value1, value2);
}

ImageSpec CSorterDevice::GetImageSpec(uint32_t slot) const {
    const _DeviceParameters record = inForce_->Current();
    const ImageSpec* specs[] = {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2};
    return slot < std::size(specs) ? *specs[slot] : ImageSpec{};
}

uint32_t CSorterDevice::HandDropDelay() const { return inForce_->HandDropDelayTicks() * kHandDropTickMs / 10; }

HalvoCommandSettings CSorterDevice::CommandSettings() const {
    HalvoCommandSettings s;
    s.statusBytes = branch_.statusBytes;
    const RegistryParams* p = services_.params;
    if (!p) return s;
    s.disablePowerSaving = p->DisablePowerSaving != 0;
    s.errPrinter = static_cast<uint8_t>(p->ErrPrinter.load());
    s.micrSamplingTime = static_cast<uint8_t>(p->MicrSamplingTime.load());
    s.enableVld = static_cast<uint8_t>(p->EnableVLD.load());
    s.dfdType = p->DFDType;
    s.transferTimeoutMs = p->UsbDriverTimeout;
    return s;
}

ParameterFacts CSorterDevice::Facts() const {
    ParameterFacts facts;
    if (MaxPacketSize()) facts.maxPacketSize = MaxPacketSize();
    facts.ocrEngineStarted = IsOcrReady() ? 1 : 0;
    facts.modelsState = OCRMagneticFontCount();
    const PrinterRecord printer = printerRecord_;
    facts.printerPresent = printer.present;
    facts.printHeadType = printer.head;
    return facts;
}

DiagnosticsSettings CSorterDevice::Settings() const {
    DiagnosticsSettings settings;
    if (const RegistryParams* p = services_.params) {
        settings.saveEncoderHistory = p->SaveEncoderHistory != 0;
        settings.postAcqDelayMs = p->PostAcqDelay;
    }
    std::lock_guard<std::mutex> lock(motorMutex_);
    settings.motor = motor_;
    return settings;
}

// The report carries the engine's own sensor entries, whatever number the caller names.
int CSorterDevice::SnmpSendDeviceReport(uint32_t /*photocells*/) {
    if (!snmp_ || !snmp_->IsStarted()) return 0;
    std::array<uint32_t, 15> historical{};
    const bool counted = diagnostics_->InitializeHistoricalDataSet(historical.data()) != 0;
    const std::string modulePath = platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor));
    SnmpReportTexts texts;
    char text[250] = {};
    COmnelUtils utils;
    utils.GetFileVersionString(text, sizeof text, nullptr, modulePath.c_str(), branch_.reportLabel, 0);
    texts[0] = text;
    texts[1] = diagnostics_->FirmwareText();
    const uint32_t firmware = FirmwareVersion();
    std::snprintf(text, sizeof text, "%u.%u", firmware >> 24, (firmware >> 16) & 0xFF);
    texts[2] = text;
    std::memset(text, 0, sizeof text);
    utils.GetUsbDriverVersion(text, sizeof text, branch_.family->usbDriverName);
    texts[3] = text;
    const uint32_t count = branch_.reportedPhotocells;
    std::vector<SnmpPhotocell> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t value = 0;
        entries[i].index = i;
        if (commands_.GetPhotocellByte(i, &value)) entries[i].value = value;
    }
    int32_t error = 0;
    return snmp_->SnmpSendDeviceReport(&snmpSubject_, branch_.family->snmpType, modulePath.c_str(), &texts,
                                       counted ? &historical : nullptr, entries.data(), count, &error, 1, 1);
}

int CSorterDevice::SnmpSendDeviceStateChangeTrap(int check) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SnmpSendDeviceStateChangeTrap(%d)", check);
    if (check && !snmpSubject_.TakeState(state_)) return 0;
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendDeviceStateChangeTrap(&snmpSubject_, branch_.family->snmpType, &error, 1);
    return 1;
}

void CSorterDevice::SnmpReportStartingUp() {
    snmpSubject_.TakeState(kDeviceStateStartingUp);
    SnmpSendDeviceStateChangeTrap(0);
}

void CSorterDevice::SendDeviceErrorTrap(int32_t type, const char* text) {
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendDeviceErrorTrap(&snmpSubject_, branch_.family->snmpType, type, text ? text : "", &error);
}

void CSorterDevice::SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char* message) {
    int32_t error = 0;
    if (snmp_)
        snmp_->SnmpSendUsbDriverErrorTrap(&snmpSubject_, branch_.family->snmpType, callText, static_cast<int32_t>(code),
                                          message, &error);
}

void CSorterDevice::SendSoftwareErrorTrap(int32_t code, const char* text) {
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendSwErrorTrap(&snmpSubject_, branch_.family->snmpType, code, text, &error);
}

std::unique_ptr<SnmpIqaImage> CSorterDevice::SampleImageQuality(uint32_t documentId, int front, const ImageEntry& image,
                                                                uint32_t resolution) {
    return snmp_ ? snmp_->SampleImageForIQA(&snmpSubject_, documentId, image.buffer, image.size, resolution, front)
                 : nullptr;
}

void CSorterDevice::QueueImageQualitySample(std::unique_ptr<SnmpIqaImage> sample) {
    if (snmp_) snmp_->AddImageForIQATrap(std::move(sample));
}

}  // namespace halvo
