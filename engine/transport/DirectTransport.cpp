// The direct path over the per-device USB transport.
#include "transport/DirectTransport.h"

#include "transport/UsbDevice.h"

namespace {

// Passes control and bulk transfers straight to the one `usb_` object, whose results come back
// unchanged. Connect comes before them, since it gives `usb_` its owner as well as opening the
// device. Drain and LastUsbError turn the kit's answers into the bool of the transport interface.
constexpr DWORD kDrainTimeoutMs = 20;

}  // namespace

bool CDirectTransport::Connect(const char* serialNumber, DWORD* maxPacketSize, char* connectedSerial) {
    // The owner is set before the connection is tried, so that driver errors raised while
    // connecting already have a receiver.
    usb_.SetOwnerDevice(&owner_);
    return usb_.connectToDevice(serialNumber, maxPacketSize, connectedSerial);
}

bool CDirectTransport::Disconnect(const char* serialNumber, int clearEntry) {
    usb_.disconnectFromDevice(serialNumber, clearEntry);
    return true;
}

bool CDirectTransport::IsPathOpen() const { return UsbDevice::IsDriverOpen(); }

bool CDirectTransport::WriteControl(const BYTE* setup, const void* data, DWORD length) {
    return usb_.WriteControl(setup, data, length);
}

bool CDirectTransport::ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) {
    return usb_.ReadControl(setup, buffer, length, received);
}

bool CDirectTransport::WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) {
    return usb_.WriteBulk(pipe, data, length, timeoutMs);
}

bool CDirectTransport::ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) {
    return usb_.ReadBulk(pipe, buffer, length, timeoutMs, received);
}

// A caller asking for 500 ms still gets 20; a non-zero result of the kit becomes true.
bool CDirectTransport::Drain(DWORD) { return usb_.FakeReadBulk(kDrainTimeoutMs) != 0; }

bool CDirectTransport::LastUsbError(DWORD* code) {
    if (!code) return false;
    *code = usb_.LastUsbError();
    return true;
}
