// A stand-in for the USB-sharing service: serves the relay protocol over TCP on the loopback
// address, over the same simulated scanners that the USB kit's sim back end reaches.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wintypes.h"

namespace sim {

class SORVEL_EXPORT RelayServer {
public:
    // Listens on 127.0.0.1:`port`; port 0 takes a free one (see Port()).
    explicit RelayServer(uint16_t port = 0);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    bool Listening() const { return listenFd_ >= 0; }
    uint16_t Port() const { return port_; }

private:
    struct Session;

    void AcceptLoop();
    void Serve(Session& session);
    // The scanner a record names: its handle, or the session's last connected one for 0.
    uint64_t Resolve(const Session& session, uint32_t handle) const;
    void SetUsbError(uint64_t scanner, uint32_t code);

    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Session>> sessions_;
    std::map<uint64_t, uint32_t> claims_;     // scanner id -> process id that connected it
    std::map<uint64_t, uint32_t> usbErrors_;  // scanner id -> last USB error code
};

}  // namespace sim
