// A transport that passes every exchange on to another one and keeps what it saw: the kind,
// the setup packet of a control transfer, the pipe, length and time-out of a bulk transfer, the
// bytes that went out or came back, and the result. Wire-level tests compare and pin these.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "transport/DeviceTransport.h"

namespace sorvel::test {

struct TransportExchange {
    enum class Kind { Connect, Disconnect, WriteControl, ReadControl, WriteBulk, ReadBulk, Drain };
    Kind kind = Kind::Connect;
    std::array<uint8_t, 8> setup{};
    DWORD pipe = 0;
    DWORD length = 0;           // asked for
    DWORD timeoutMs = 0;        // bulk transfers and the drain
    std::vector<uint8_t> data;  // written, or received
    bool ok = false;

    bool operator==(const TransportExchange&) const = default;
};

void PrintTo(const TransportExchange& exchange, std::ostream* os);

class RecordingTransport final : public DeviceTransport {
public:
    explicit RecordingTransport(std::unique_ptr<DeviceTransport> inner) : inner_(std::move(inner)) {}

    std::vector<TransportExchange> Exchanges() const;
    void Clear();

    bool Connect(const char* serialNumber, DWORD* maxPacketSize, char* connectedSerial) override;
    bool Disconnect(const char* serialNumber, int clearEntry) override;
    bool IsPathOpen() const override { return inner_->IsPathOpen(); }
    bool IsScannerAttached() const override { return inner_->IsScannerAttached(); }
    bool WriteControl(const BYTE* setup, const void* data, DWORD length) override;
    bool ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) override;
    bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) override;
    bool ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) override;
    bool Drain(DWORD timeoutMs) override;
    bool LastUsbError(DWORD* code) override { return inner_->LastUsbError(code); }

private:
    void Add(TransportExchange exchange);

    std::unique_ptr<DeviceTransport> inner_;
    mutable std::mutex mutex_;
    std::vector<TransportExchange> exchanges_;
};

}  // namespace sorvel::test
