// The direct path: every exchange goes through the USB kit from the calling thread.
#pragma once

#include "transport/DeviceTransport.h"
#include "transport/UsbDeviceLinux.h"

class CDirectTransport final : public DeviceTransport {
public:
    // `owner` tags the log lines and receives the USB-driver error traps.
    explicit CDirectTransport(UsbTransportOwner& owner) : owner_(owner) {}

    bool Connect(const char* serialNumber, DWORD* maxPacketSize, char* connectedSerial) override;
    bool Disconnect(const char* serialNumber, int clearEntry) override;
    bool IsPathOpen() const override;
    bool IsScannerAttached() const override { return usb_.IsDeviceAttached(); }
    bool WriteControl(const BYTE* setup, const void* data, DWORD length) override;
    bool ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) override;
    bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) override;
    bool ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) override;
    // The kit's own drain time-out holds; `timeoutMs` is the relay's.
    bool Drain(DWORD timeoutMs) override;
    bool LastUsbError(DWORD* code) override;

    UsbDeviceLinux& Usb() { return usb_; }

private:
    UsbTransportOwner& owner_;
    UsbDeviceLinux usb_;
};
