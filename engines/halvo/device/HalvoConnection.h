// The Halvo device's connection to its scanner: it takes and lets go of the scanner over the
// USB transport (only on a full-speed or high-speed host) and tells the scanner the host goes
// away. The device's UsbConnect, UsbDisconnect and HostDisconnection are these.
#pragma once

#include <atomic>
#include <cstdint>

class HalvoConnectionDevice;
class IConnectionDevice;

class CHalvoConnection {
public:
    // The host hears of a disconnection within this time, or the disconnection goes on without it.
    static constexpr uint32_t kDisconnectedEventWaitMs = 5000;

    CHalvoConnection(IConnectionDevice& device, HalvoConnectionDevice& halvo) : device_(device), halvo_(halvo) {}
    CHalvoConnection(const CHalvoConnection&) = delete;
    CHalvoConnection& operator=(const CHalvoConnection&) = delete;

    // 1 when connected (or already), 0 when the scanner was not taken or its host's packet
    // size is neither 64 nor 512.
    int UsbConnect();
    // Lets the scanner go; unless `keepSilent`, the host hears of it. Always 1.
    int UsbDisconnect(int keepSilent, int reason);
    // Tells the scanner the host goes away: its operations flags, power saving on.
    void HostDisconnection();

    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }
    uint32_t MaxPacketSize() const { return maxPacketSize_; }

private:
    IConnectionDevice& device_;
    HalvoConnectionDevice& halvo_;
    std::atomic<bool> connected_{false};
    std::atomic<uint32_t> maxPacketSize_{0};
};
