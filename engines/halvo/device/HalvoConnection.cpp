// The Halvo device's connection to its scanner.
#include "halvo/device/HalvoConnection.h"

#include "common/EventLogger.h"
#include "device/ConnectionDevice.h"
#include "device/ErrorCodes.h"
#include "halvo/device/HalvoConnectionDevice.h"
#include "halvo/protocol/HalvoCommands.h"
#include "transport/DeviceTransport.h"

namespace {

constexpr DWORD kFullSpeedPacket = 64;
constexpr DWORD kHighSpeedPacket = 512;
constexpr size_t kSerialBytes = 11;

}  // namespace

int CHalvoConnection::UsbConnect() {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-UsbConnect()");
    d.SetDeviceError(kDeviceErrorNone, __LINE__);
    if (connected_) return 1;
    char serial[kSerialBytes + 1] = {};
    DWORD packetSize = 0;
    if (!d.Transport().Connect(d.SerialNumber(), &packetSize, serial)) return 0;
    if (packetSize == kFullSpeedPacket) {
        LOG_LINE(tag, LOG_MESS, "-USB 1.1 Full speed Host");
    } else if (packetSize == kHighSpeedPacket) {
        LOG_LINE(tag, LOG_MESS, "-USB 2.0 High speed Host");
    } else {
        LOG_LINE(tag, LOG_ERROR, "-Unknown USB Host (%u)", static_cast<unsigned>(packetSize));
        // A scanner on a bus this engine does not know is not driven: it is let go again.
        d.Transport().Disconnect(d.SerialNumber(), 0);
        return 0;
    }
    maxPacketSize_ = packetSize;
    if (!halvo_.SerialGiven() && serial[0]) halvo_.AdoptSerial(serial);
    return 1;
}

int CHalvoConnection::UsbDisconnect(int keepSilent, int reason) {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-UsbDisconnect(%u,%u)", keepSilent, reason);
    if (!connected_) return 1;
    HostDisconnection();
    halvo_.ForgetConnection();
    connected_ = false;
    d.Transport().Disconnect(d.SerialNumber(), reason);
    if (!keepSilent && halvo_.AnnounceDisconnected(kDisconnectedEventWaitMs))
        LOG_LINE(tag, LOG_EVENT, "-SORTER_DISCONNECTED");
    return 1;
}

void CHalvoConnection::HostDisconnection() {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-HostDisconnection");
    device_.SendDeviceFlags(nullptr, 0, 0, 1);
}
