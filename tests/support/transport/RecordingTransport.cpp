// The recording transport.
#include "support/transport/RecordingTransport.h"

#include <cstdio>
#include <cstring>

namespace sorvel::test {

namespace {

std::array<uint8_t, 8> SetupOf(const BYTE* setup) {
    std::array<uint8_t, 8> packet{};
    if (setup) std::memcpy(packet.data(), setup, packet.size());
    return packet;
}

std::vector<uint8_t> BytesOf(const void* data, DWORD length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return bytes ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>();
}

}  // namespace

void PrintTo(const TransportExchange& e, std::ostream* os) {
    static const char* const kKinds[] = {"Connect",   "Disconnect", "WriteControl", "ReadControl",
                                         "WriteBulk", "ReadBulk",   "Drain"};
    *os << kKinds[static_cast<int>(e.kind)] << " setup";
    char hex[4];
    for (uint8_t b : e.setup) {
        std::snprintf(hex, sizeof hex, " %02x", b);
        *os << hex;
    }
    *os << " pipe " << e.pipe << " length " << e.length << " time-out " << e.timeoutMs << " bytes " << e.data.size()
        << (e.ok ? " ok" : " failed");
}

std::vector<TransportExchange> RecordingTransport::Exchanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exchanges_;
}

void RecordingTransport::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    exchanges_.clear();
}

void RecordingTransport::Add(TransportExchange exchange) {
    std::lock_guard<std::mutex> lock(mutex_);
    exchanges_.push_back(std::move(exchange));
}

bool RecordingTransport::Connect(const char* serialNumber, DWORD* maxPacketSize, char* connectedSerial) {
    const bool ok = inner_->Connect(serialNumber, maxPacketSize, connectedSerial);
    Add({TransportExchange::Kind::Connect, {}, 0, 0, 0, {}, ok});
    return ok;
}

bool RecordingTransport::Disconnect(const char* serialNumber, int clearEntry) {
    const bool ok = inner_->Disconnect(serialNumber, clearEntry);
    Add({TransportExchange::Kind::Disconnect, {}, 0, 0, 0, {}, ok});
    return ok;
}

bool RecordingTransport::WriteControl(const BYTE* setup, const void* data, DWORD length) {
    const bool ok = inner_->WriteControl(setup, data, length);
    Add({TransportExchange::Kind::WriteControl, SetupOf(setup), 0, length, 0, BytesOf(data, length), ok});
    return ok;
}

bool RecordingTransport::ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) {
    DWORD got = 0;
    const bool ok = inner_->ReadControl(setup, buffer, length, &got);
    if (received) *received = got;
    Add({TransportExchange::Kind::ReadControl, SetupOf(setup), 0, length, 0, BytesOf(buffer, ok ? got : 0), ok});
    return ok;
}

bool RecordingTransport::WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) {
    const bool ok = inner_->WriteBulk(pipe, data, length, timeoutMs);
    Add({TransportExchange::Kind::WriteBulk, {}, pipe, length, timeoutMs, BytesOf(data, length), ok});
    return ok;
}

bool RecordingTransport::ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) {
    DWORD got = 0;
    const bool ok = inner_->ReadBulk(pipe, buffer, length, timeoutMs, &got);
    if (received) *received = got;
    Add({TransportExchange::Kind::ReadBulk, {}, pipe, length, timeoutMs, BytesOf(buffer, got), ok});
    return ok;
}

bool RecordingTransport::Drain(DWORD timeoutMs) {
    const bool ok = inner_->Drain(timeoutMs);
    Add({TransportExchange::Kind::Drain, {}, 0, 0, timeoutMs, {}, ok});
    return ok;
}

}  // namespace sorvel::test
