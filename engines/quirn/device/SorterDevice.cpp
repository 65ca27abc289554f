// The device object: construction and destruction, device state and errors, and its transport
// methods, which send every exchange through the device's transport (direct USB or the relay).
#include "quirn/device/SorterDevice.h"

#include <cstdlib>
#include <cstring>

#include "common/EventLogger.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EngineMemory.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "platform/virtual_memory.h"
#include "settings/RegistryParams.h"
#include "snmp/Snmp.h"
#include "transport/DirectTransport.h"

namespace {

constexpr DWORD kDisconnectedEventWaitMs = 5000;
constexpr uint32_t kLongDocumentBufferSize = 52428800;
constexpr uint32_t kTrueColourBufferSize = 16777216;
constexpr uint32_t kDefaultBufferSize = 12582912;
// The cartridge drops that count as an empty cartridge, by printer, and the historical-data row
// that counts them.
constexpr uint32_t kMultiLineCartridgeDrops = 1300000000;
constexpr uint32_t kSingleLineCartridgeDrops = 103000000;
constexpr uint32_t kDropsRow = 12;

// The folder of the code the device object is part of: the engine library's.
void ModuleAnchor() {}

}  // namespace

CSorterDevice::CSorterDevice(const char* serialNumber, const EngineServices& services)
    : CDeviceCore(quirn::kTraits, "Qn", services.powerWindow),
      services_(services),
      transport_(std::make_unique<CDirectTransport>(*this)) {
    if (services_.engineFolder.empty())
        services_.engineFolder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&ModuleAnchor));
    if (services_.registryPath.empty()) services_.registryPath = quirn::kTraits.registryKey;
    if (serialNumber) {
        numericSerial_ = static_cast<uint32_t>(std::strtoul(serialNumber, nullptr, 10));
        serialGiven_ = true;
    }
    recognition_.BindLibraries(services_, numericSerial_, serialGiven_, quirn::kTraits.outsideLibraries);
    std::strncpy(serialNumber_, serialNumber ? serialNumber : "0", sizeof serialNumber_ - 1);
    ReserveRotationBuffer();
    snmp_ = CSnmp::GetInstance();
    snmpCounters_.lastSummaryTick = GetTickCount64();
    snmp_->SetLibraryPath((services_.engineFolder + "/").c_str());
    recognition_.StartContexts(services_, numericSerial_, serialNumber_);
    cmc7Mutex_ = CreateMutex(nullptr, FALSE, "CorvanCMC7");
    ScannerCommands& commands = *this;
    magnetic_ = std::make_unique<CMagneticReading>(commands, services_.params, numericSerial_, cmc7Mutex_);
    ServiceDataDevice& serviceDevice = *this;
    serviceData_ =
        std::make_unique<CDeviceServiceData>(commands, serviceDevice, firmware_, status_, diagnostics_, *magnetic_);
    SetCoreLogSerial(numericSerial_);
    ParameterChecksDevice& checksDevice = *this;
    parameterChecks_ =
        std::make_unique<CParameterChecks>(parameters_, checksDevice, services_.registryPath.c_str(), numericSerial_);
}

// The scanner is let go first: telling it that the host disconnects takes the command mutex.
CSorterDevice::~CSorterDevice() {
    // Threads still there when the device goes (a start-up that failed half way) are ended now.
    workers_.EndRemaining();
    // Its images still waiting for the image-quality checks count for no one.
    if (snmp_) snmp_->ForgetIqaDevice(this);
    // Documents still listed (a device ended during a run) go with it.
    KillDocuments(false, 0);
    SetDeviceState(kDeviceStateShutDown, __LINE__, 1);
    if (snmp_ && snmp_->IsStarted() && snmpRegistered_)
        snmpRegistered_ = snmp_->DisconnetDeviceFromAgent(quirn::kTraits.snmpType, numericSerial_, "") == 0;
    MemFree(rotationBuffer_);
    MemFree(secondaryRotationBuffer_);
    if (connected_) UsbDisconnect(1, 0, 1);
    if (cmc7Mutex_) CloseHandle(cmc7Mutex_);
    // A device deleted without its shut-down (the engine unloaded with it started) still
    // closes its recognition contexts.
    if (recognition_.Ocr() || recognition_.Iqa()) recognition_.EndContexts(numericSerial_);
    recognition_.FreeLibraries();
}

bool CSorterDevice::PauseUnlessShutDown(DWORD ms) const { return !shutdown_.WaitFor(ms); }

int CSorterDevice::SetDeviceState(uint32_t state, int line, int notify) {
    bool changed = false;
    if (!status_.SetState(state, line, deviceId_, &changed)) return 0;
    if (changed && snmpRegistered_) SnmpSendDeviceStateChangeTrap(notify);
    return 1;
}

std::string CSorterDevice::FirmwareVersionText() const {
    std::lock_guard<std::mutex> lock(identityMutex_);
    return firmwareVersionText_;
}

std::string CSorterDevice::FpgaVersionText() const {
    std::lock_guard<std::mutex> lock(identityMutex_);
    return fpgaVersionText_;
}

uint32_t CSorterDevice::GetTransferMode() const {
    if (!longDocumentMode_ && !cardTrueColour_) return 0;
    if (cardTrueColour_ && !packetTransfer_) return 0;
    return packetFront_ && packetRear_ ? 2 : 1;
}

uint32_t CSorterDevice::CartridgeDropLimit() const {
    const DeviceConfiguration c = Configuration();
    if (c.printer == PrinterKind::None || !c.dropCounter) return 0;
    return c.printer == PrinterKind::MultiLine ? kMultiLineCartridgeDrops : kSingleLineCartridgeDrops;
}

int CSorterDevice::ReadCartridgeDrops(uint32_t* drops) { return GetHistoricalData(kDropsRow, drops, sizeof *drops); }

uint32_t CSorterDevice::GetRotateBufferSize() const {
    if (longDocumentMode_) return kLongDocumentBufferSize;
    return cardTrueColour_ ? kTrueColourBufferSize : kDefaultBufferSize;
}

void CSorterDevice::SendDeviceErrorTrap(int32_t type, const char* text) {
    int32_t error = 0;
    if (trapReceiver_) trapReceiver_->SnmpSendDeviceErrorTrap(numericSerial_, type, text);
    else if (snmp_) snmp_->SnmpSendDeviceErrorTrap(this, quirn::kTraits.snmpType, type, text ? text : "", &error);
}

void CSorterDevice::SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char* message) {
    int32_t error = 0;
    if (trapReceiver_) trapReceiver_->SnmpSendUsbDriverErrorTrap(numericSerial_, callText, code, message);
    else if (snmp_)
        snmp_->SnmpSendUsbDriverErrorTrap(this, quirn::kTraits.snmpType, callText, static_cast<int32_t>(code), message,
                                          &error);
}

int CSorterDevice::UsbConnect() {
    LOG_LINE(numericSerial_, LOG_CALL, "-UsbConnect()");
    SetDeviceError(kDeviceErrorNone, __LINE__);
    if (connected_) return 1;
    DWORD maxPacket = 0;
    char connectedSerial[kSerialTextSize] = {};
    if (!transport_->Connect(serialNumber_, &maxPacket, connectedSerial)) return 0;
    switch (maxPacket) {
        case 64: LOG_LINE(numericSerial_, LOG_MESS, "-USB 1.1 Full speed Host"); break;
        case 512: LOG_LINE(numericSerial_, LOG_MESS, "-USB 2.0 High speed Host"); break;
        default: LOG_LINE(numericSerial_, LOG_ERROR, "-Unknown USB Host (%u)", maxPacket); return 0;
    }
    maxPacketSize_ = maxPacket;
    if (!serialGiven_) numericSerial_ = static_cast<uint32_t>(std::strtoul(connectedSerial, nullptr, 10));
    return 1;
}

int CSorterDevice::UsbDisconnect(int noEvent, int clearEntry, int hostDisconnection) {
    LOG_LINE(numericSerial_, LOG_CALL, "-UsbDisconnect(%u,%u,%u)", noEvent, clearEntry, hostDisconnection);
    if (!connected_) {
        LOG_LINE(numericSerial_, LOG_WARN, "-UsbDisconnect: already disconnected");
        return 1;
    }
    if (hostDisconnection) HostDisconnection(0);
    {
        // The offsets of the automatic calibration hold for this connection only.
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        acquisition_.calibratedOffsetsValid[0] = false;
    }
    firmware_.CloseNotice();
    calibration_.ForgetLastRun();
    connected_ = false;
    transport_->Disconnect(serialNumber_, clearEntry);
    if (CBridgeThread* bridge = workers_.Bridge(); !noEvent && bridge) {
        workers_.BridgeQueue().Put(CBridgeThread::kDisconnected, 0, nullptr);
        LOG_LINE(numericSerial_, LOG_EVENT, "-SORTER_DISCONNECTED");
        bridge->WaitForDisconnectDelivered(kDisconnectedEventWaitMs);
    }
    return 1;
}

void CSorterDevice::HostDisconnection(int synch) {
    LOG_LINE(numericSerial_, LOG_CALL, "-HostDisconnection(Synch=%u)", synch);
    SendDeviceFlags(nullptr, 0, 0, 1);
}

bool CSorterDevice::WriteControl(const BYTE* setup, const void* data, DWORD length) {
    return transport_->WriteControl(setup, data, length);
}

bool CSorterDevice::ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) {
    return transport_->ReadControl(setup, buffer, length, received);
}

bool CSorterDevice::WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) {
    LOG_LINE(numericSerial_, LOG_CALL, "-WriteBulk(0x%04x,%p,%u,%u)", pipe, data, length, timeoutMs);
    return transport_->WriteBulk(pipe, data, length, timeoutMs);
}

bool CSorterDevice::ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadBulk(0x%04x,%p,%u,%u,%p)", pipe, buffer, length, timeoutMs,
             static_cast<void*>(received));
    return transport_->ReadBulk(pipe, buffer, length, timeoutMs, received);
}

int CSorterDevice::FakeReadBulk(DWORD timeoutMs) { return transport_->Drain(timeoutMs) ? 1 : 0; }
