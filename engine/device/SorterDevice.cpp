// The device object: construction, device errors, and its transport methods, which send every
// exchange either straight through the USB kit or through the relay to the USB-sharing service.
#include "device/SorterDevice.h"

#include <cstdlib>
#include <cstring>

#include "common/EventLogger.h"
#include "platform/sync.h"

namespace {

constexpr DWORD kFakeReadTimeoutMs = 20;

}  // namespace

CSorterDevice::CSorterDevice(const char* serialNumber) {
    const char* text = serialNumber ? serialNumber : "0";
    std::strncpy(serialNumber_, text, sizeof serialNumber_ - 1);
    if (serialNumber) {
        numericSerial_ = static_cast<uint32_t>(std::strtoul(serialNumber, nullptr, 10));
        serialGiven_ = true;
    }
    commandMutex_ = CreateMutex(nullptr, FALSE, nullptr);
    bulkDataMutex_ = CreateMutex(nullptr, FALSE, nullptr);
}

// Until the orderly shut-down of the device object exists, the destructor gives the scanner
// back: a claim left behind would keep it from every later start-up.
CSorterDevice::~CSorterDevice() {
    if (connected_) UsbDisconnect(1, 0, 1);
    if (commandMutex_) CloseHandle(commandMutex_);
    if (bulkDataMutex_) CloseHandle(bulkDataMutex_);
}

int CSorterDevice::SetDeviceError(uint32_t code, int line) {
    if (code > kMaxDeviceError) {
        LOG_LINE(numericSerial_, LOG_ERROR, "SetDeviceError(): Wrong device error %d", static_cast<int>(code));
        return 0;
    }
    const uint32_t old = deviceError_.exchange(code);
    if (old != code) LOG_LINE(numericSerial_, LOG_MESS, "SetDeviceError(): %u -> %u (line:%u)", old, code, line);
    return 1;
}

void CSorterDevice::SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char* message) {
    if (trapReceiver_) trapReceiver_->SnmpSendUsbDriverErrorTrap(numericSerial_, callText, code, message);
}

int CSorterDevice::UsbConnect() {
    LOG_LINE(numericSerial_, LOG_CALL, "-UsbConnect()");
    SetDeviceError(kDeviceErrorNone, __LINE__);
    if (connected_) return 1;
    DWORD maxPacket = 0;
    char connectedSerial[kSerialTextSize] = {};
    if (RelayMode()) {
        if (!relay_->Connect(serialNumber_, relayHandle_, &maxPacket)) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-Socket issues: returning error");
            return 0;
        }
    } else {
        usb_.SetOwnerDevice(this);
        if (!usb_.connectToDevice(serialNumber_, &maxPacket, connectedSerial)) return 0;
    }
    switch (maxPacket) {
        case 64: LOG_LINE(numericSerial_, LOG_MESS, "-USB 1.1 Full speed Host"); break;
        case 512: LOG_LINE(numericSerial_, LOG_MESS, "-USB 2.0 High speed Host"); break;
        default:
            LOG_LINE(numericSerial_, LOG_ERROR, "-Unknown USB Host (%u)", maxPacket);
            return 0;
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
    connected_ = false;
    if (RelayMode()) {
        if (!relay_->Disconnect(serialNumber_, relayHandle_, static_cast<uint32_t>(clearEntry)))
            LOG_LINE(numericSerial_, LOG_ERROR, "-Socket issues: returning error");
    } else {
        usb_.disconnectFromDevice(serialNumber_, clearEntry);
    }
    return 1;
}

void CSorterDevice::HostDisconnection(int synch) {
    LOG_LINE(numericSerial_, LOG_CALL, "-HostDisconnection(Synch=%u)", synch);
    SendDeviceFlags(nullptr, 0, 0, 1);
}

bool CSorterDevice::WriteControl(const BYTE* setup, const void* data, DWORD length) {
    if (!RelayMode()) return usb_.WriteControl(setup, data, length);
    if (relay_->Verbose())
        LOG_LINE(numericSerial_, LOG_CALL, "-WriteControl(%p,%p,%u)", static_cast<const void*>(setup), data, length);
    if (relay_->WriteControl(relayHandle_, setup, data, length)) return true;
    LOG_LINE(numericSerial_, LOG_ERROR, "-WriteControl: Socket issues");
    return false;
}

bool CSorterDevice::ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) {
    if (!RelayMode()) return usb_.ReadControl(setup, buffer, length, received);
    if (relay_->Verbose())
        LOG_LINE(numericSerial_, LOG_CALL, "-ReadControl(%p,%p,%u,%p)", static_cast<const void*>(setup), buffer, length,
                 static_cast<void*>(received));
    if (relay_->ReadControl(relayHandle_, setup, buffer, length, received)) return true;
    LOG_LINE(numericSerial_, LOG_ERROR, "-ReadControl: Socket issues");
    return false;
}

bool CSorterDevice::WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) {
    LOG_LINE(numericSerial_, LOG_CALL, "-WriteBulk(0x%04x,%p,%u,%u)", pipe, data, length, timeoutMs);
    if (!RelayMode()) return usb_.WriteBulk(pipe, data, length, timeoutMs);
    if (relay_->WriteBulk(relayHandle_, pipe, data, length, timeoutMs)) return true;
    LOG_LINE(numericSerial_, LOG_ERROR, "-WriteBulk: Socket issues");
    return false;
}

bool CSorterDevice::ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadBulk(0x%04x,%p,%u,%u,%p)", pipe, buffer, length, timeoutMs,
             static_cast<void*>(received));
    if (!RelayMode()) return usb_.ReadBulk(pipe, buffer, length, timeoutMs, received);
    if (relay_->ReadBulk(relayHandle_, pipe, buffer, length, timeoutMs, received, false)) return true;
    LOG_LINE(numericSerial_, LOG_ERROR, "-ReadBulk: Socket issues");
    return false;
}

bool CSorterDevice::TestReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) {
    if (RelayMode() && relay_->ReadBulk(relayHandle_, pipe, buffer, length, timeoutMs, received, true)) return true;
    LOG_LINE(numericSerial_, LOG_ERROR, "-TestReadBulk: Socket issues");
    return false;
}

int CSorterDevice::FakeReadBulk(DWORD timeoutMs) {
    if (!RelayMode()) return usb_.FakeReadBulk(kFakeReadTimeoutMs);
    if (relay_->Drain(relayHandle_, timeoutMs)) return 1;
    LOG_LINE(numericSerial_, LOG_ERROR, "-ReadBulk: Socket issues");
    return 0;
}
