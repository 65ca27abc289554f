// The relay path over the client of the USB-sharing service.
#include "transport/RelayTransport.h"

#include "common/EventLogger.h"

// Passes the device's exchanges to the shared relay client under `handle_` and logs the failed
// ones, through Checked or, for connecting and disconnecting, with a line of their own. The log
// text does not tell causes apart: the client also returns false for arguments it refuses and for
// a status other than done, while the socket itself still works.
bool CRelayTransport::Checked(bool ok, const char* call) const {
    if (!ok) LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-%s: Socket issues", call);
    return ok;
}

bool CRelayTransport::Connect(const char* serialNumber, DWORD* maxPacketSize, char*) {
    // The third argument stays untouched, so a caller must not read a serial number from it after
    // connecting this way.
    if (relay_.Connect(serialNumber, handle_, maxPacketSize)) return true;
    LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-Socket issues: returning error");
    return false;
}

bool CRelayTransport::Disconnect(const char* serialNumber, int clearEntry) {
    if (relay_.Disconnect(serialNumber, handle_, static_cast<uint32_t>(clearEntry))) return true;
    LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-Socket issues: returning error");
    return false;
}

bool CRelayTransport::WriteControl(const BYTE* setup, const void* data, DWORD length) {
    // Logged before the call, so a transfer that blocks still shows in the log.
    if (relay_.Verbose())
        LOG_LINE(owner_.LogSerial(), LOG_CALL, "-WriteControl(%p,%p,%u)", static_cast<const void*>(setup), data,
                 length);
    return Checked(relay_.WriteControl(handle_, setup, data, length), "WriteControl");
}

bool CRelayTransport::ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) {
    if (relay_.Verbose())
        LOG_LINE(owner_.LogSerial(), LOG_CALL, "-ReadControl(%p,%p,%u,%p)", static_cast<const void*>(setup), buffer,
                 length, static_cast<void*>(received));
    return Checked(relay_.ReadControl(handle_, setup, buffer, length, received), "ReadControl");
}

bool CRelayTransport::WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) {
    return Checked(relay_.WriteBulk(handle_, pipe, data, length, timeoutMs), "WriteBulk");
}

bool CRelayTransport::ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) {
    // The final `false` asks for a normal read; true would send the test-read command instead.
    return Checked(relay_.ReadBulk(handle_, pipe, buffer, length, timeoutMs, received, false), "ReadBulk");
}

// A failed drain is reported as the read it stands for.
bool CRelayTransport::Drain(DWORD timeoutMs) { return Checked(relay_.Drain(handle_, timeoutMs), "ReadBulk"); }
