// The relay client: one TCP connection to the USB-sharing service and the record exchanges
// that carry the engine's device list, start-up queries, connections and transfers.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/wintypes.h"
#include "protocol/UdsRecords.h"
#include "transport/ws_util.h"

struct UdsSettings {
    std::string address = "127.0.0.1";  // the service runs on this machine
    DWORD port = 65100;
    DWORD enableLog = 0;      // 0 to 2; not 0 turns the verbose relay log on
    DWORD recvTimeoutMs = 0;  // 0 waits without limit
    // The word at offset 4 of every record (uds::kEngineWord): the protocol value, or the
    // engine type of an engine that sends its type there. Not a registry value.
    uint32_t engineWord = uds::kProtocolValue;

    // From the machine key "Software\Corvan\SorvelAPI", else the same key of the user hive;
    // a value that is missing or out of its range keeps its default.
    static UdsSettings FromRegistry();
};

// Every exchange runs whole under the socket mutex. A reply is read to its exact size and must
// be all the service sent; one that is cut short, too long, or announces more than it may
// (more than 32 devices, more data than the caller's buffer) fails the exchange and is never
// trusted. Where the stream can no longer be followed the connection is dropped, and every
// later exchange fails.
class CUdsConnection {
public:
    CUdsConnection() = default;
    ~CUdsConnection();
    CUdsConnection(const CUdsConnection&) = delete;
    CUdsConnection& operator=(const CUdsConnection&) = delete;

    bool Open(const UdsSettings& settings);
    // Closes gracefully; always true.
    bool Close();
    bool IsConnected() const;
    bool Verbose() const { return verbose_; }

    // Up to `capacity` serial numbers (NUL-terminated 11-byte fields); `found` is how many.
    bool QueryDeviceList(char (*entries)[uds::kListEntry], DWORD capacity, DWORD* found);
    // The service's word on a scanner: -1 not reachable, 1 in use by this application, 2 in use
    // by another one, any other value free.
    bool QueryStartup(const char* serialNumber, int32_t* answer);
    bool Connect(const char* serialNumber, uint32_t handle, DWORD* maxPacketSize);
    bool Disconnect(const char* serialNumber, uint32_t handle, uint32_t clearEntry);
    bool WriteControl(uint32_t handle, const BYTE* setup, const void* data, DWORD length);
    bool ReadControl(uint32_t handle, const BYTE* setup, void* buffer, DWORD length, DWORD* received);
    bool WriteBulk(uint32_t handle, DWORD pipe, const void* data, DWORD size, DWORD timeoutMs);
    // Command 9, or 12 with `test`.
    bool ReadBulk(uint32_t handle, DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received, bool test);
    bool Drain(uint32_t handle, DWORD timeoutMs);
    bool LastUsbError(uint32_t handle, DWORD* code);

private:
    bool Send(const uint8_t* record, size_t size);
    bool ReadReply(uint8_t* reply, size_t size);
    bool Exchange(const uint8_t* record, size_t recordSize, uint8_t* reply, size_t replySize);
    // Reads and throws away `count` bytes that the service announced; false when it cannot.
    bool Discard(uint64_t count);
    // Throws away whatever is waiting on the socket; true when something was.
    bool DiscardStrayBytes();
    void Drop();
    static void PutSerial(uint8_t* record, const char* serialNumber);
    // A record of `command` from this engine, the rest cleared.
    void Begin(uint8_t* record, size_t size, uds::Command command) const;
    void BeginTransfer(uint8_t* record, size_t size, uds::Command command, uint32_t handle) const;
    void BeginBulk(uint8_t (&record)[28], uds::Command command, uint32_t handle, DWORD pipe, DWORD size,
                   DWORD timeoutMs) const;

    mutable std::mutex mutex_;
    int socket_ = kInvalidSocket;
    bool verbose_ = false;
    uint32_t engineWord_ = uds::kProtocolValue;
};
