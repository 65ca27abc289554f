// The relay path: every exchange is a record on the one connection to the USB-sharing
// service, under the device's handle at the service. The service keeps the USB errors.
#pragma once

#include <cstdint>

#include "transport/DeviceTransport.h"
#include "transport/UdsConnection.h"
#include "transport/UsbTransportOwner.h"

class CRelayTransport final : public DeviceTransport {
public:
    // `owner` tags the log lines; `handle` is the device's handle at the service.
    CRelayTransport(CUdsConnection& relay, uint32_t handle, const UsbTransportOwner& owner)
        : relay_(relay), handle_(handle), owner_(owner) {}

    // The service does not tell the serial number of the scanner taken.
    bool Connect(const char* serialNumber, DWORD* maxPacketSize, char* connectedSerial) override;
    bool Disconnect(const char* serialNumber, int clearEntry) override;
    bool IsPathOpen() const override { return relay_.IsConnected(); }
    // The service owns the scanner: a lost one shows as failing exchanges.
    bool IsScannerAttached() const override { return true; }
    bool WriteControl(const BYTE* setup, const void* data, DWORD length) override;
    bool ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) override;
    bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) override;
    bool ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) override;
    bool Drain(DWORD timeoutMs) override;
    bool LastUsbError(DWORD* code) override { return relay_.LastUsbError(handle_, code); }

private:
    // Logs "-`call`: Socket issues" when `ok` is false; returns `ok`.
    bool Checked(bool ok, const char* call) const;

    CUdsConnection& relay_;
    uint32_t handle_;
    const UsbTransportOwner& owner_;
};
