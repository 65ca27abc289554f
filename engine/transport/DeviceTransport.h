// One scanner's exchanges as the device object sees them: connect and disconnect, control and
// bulk transfers, the drain of the bulk IN pipe and the last USB error. The path (straight
// through the USB kit, or relayed to the USB-sharing service) is chosen once, when the device
// object is given its transport; the device calls only this interface.
#pragma once

#include "platform/wintypes.h"

class DeviceTransport {
public:
    virtual ~DeviceTransport() = default;

    // Takes the scanner with this serial number. `maxPacketSize` receives its maximum packet
    // size; `connectedSerial` (room for kSerialTextSize bytes) the serial number of the scanner
    // taken, where the path tells it (else it is left as it is).
    virtual bool Connect(const char* serialNumber, DWORD* maxPacketSize, char* connectedSerial) = 0;
    // Lets the scanner go; with `clearEntry` it is forgotten until it is found again.
    virtual bool Disconnect(const char* serialNumber, int clearEntry) = 0;
    // True while the way to the scanners is there: the USB driver layer or the service's connection.
    virtual bool IsPathOpen() const = 0;
    // False once this side knows that the scanner is gone.
    virtual bool IsScannerAttached() const = 0;

    // `setup` is an 8-byte setup packet; the results are true on success.
    virtual bool WriteControl(const BYTE* setup, const void* data, DWORD length) = 0;
    virtual bool ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) = 0;
    virtual bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) = 0;
    virtual bool ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) = 0;
    // Throws away what the scanner still holds for the bulk IN pipe.
    virtual bool Drain(DWORD timeoutMs) = 0;
    // The scanner's last USB error; false when it could not be had.
    virtual bool LastUsbError(DWORD* code) = 0;
};
