// The relay client to the USB-sharing service.
#include "transport/UdsConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "usbkit/UsbSetupPacket.h"

using namespace uds;

namespace {

// Exchanges binary records with the USB-sharing service over one TCP socket. A public call fills a
// record, takes `mutex_`, sends the record and reads the reply, and keeps the mutex until it is
// done so that threads cannot pick up each other's replies. The helpers that touch the socket
// expect the mutex to be held and must not call a locking method, as std::mutex is not re-entrant.
// Once a reply is cut short the place in the stream is lost, so Drop closes the socket and later
// exchanges fail until Open succeeds again.
constexpr const char* kSettingsKey = "Software\\Corvan\\SorvelAPI";
constexpr size_t kMaxAddress = 15;
// Announced data beyond the caller's buffer is read and thrown away up to this much; past it
// the service is not believed and the connection is dropped.
constexpr uint64_t kMaxDiscard = 16u << 20;

// Leaves `value` alone unless the entry exists and is a REG_DWORD, so a caller can tell a missing
// or wrongly typed setting from a stored 0.
bool ReadDword(HKEY key, const char* name, DWORD* value) {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    *value = data;
    return true;
}

}  // namespace

// Starts from the defaults and replaces them one by one, so a missing or refused value costs only
// that setting. The user's key is opened only when the machine's cannot be; the two are not
// merged.
UdsSettings UdsSettings::FromRegistry() {
    UdsSettings s;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return s;
    char address[64] = {};
    DWORD type = 0;
    // One byte is held back so that the zeroed buffer stays terminated even when the stored text
    // has no terminator of its own.
    DWORD size = sizeof address - 1;
    if (RegQueryValueEx(key, "UDSAddress", nullptr, &type, reinterpret_cast<BYTE*>(address), &size) == ERROR_SUCCESS &&
        type == REG_SZ && address[0] && std::strlen(address) <= kMaxAddress) {
        s.address = address;
        LOG_LINE(0, LOG_MESS, "UDSSocketInit: Read UDSAddress from Registry (\"%s\")", address);
    }
    DWORD value = 0;
    if (ReadDword(key, "UDSPort", &value)) {
        LOG_LINE(0, LOG_MESS, "UDSSocketInit: Read UDSPort from Registry (%u)", value);
        // A port outside the range is logged but not taken: with 80 stored, the default stays. The
        // upper bound also lets Open narrow the value to 16 bits without loss.
        if (value >= 1024 && value <= 65535) s.port = value;
    }
    if (ReadDword(key, "UDSEnableLog", &value)) {
        LOG_LINE(0, LOG_MESS, "UDSSocketInit: Read UDSEnableLog from Registry (%u)", value);
        s.enableLog = value <= 2 ? value : 0;
    }
    if (ReadDword(key, "UDSRecvTimeout", &value)) {
        LOG_LINE(0, LOG_MESS, "UDSSocketInit: Read UDSRecvTimeout from Registry (%u)", value);
        s.recvTimeoutMs = value;
    }
    RegCloseKey(key);
    return s;
}

CUdsConnection::~CUdsConnection() { Close(); }

bool CUdsConnection::IsConnected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_ != kInvalidSocket;
}

bool CUdsConnection::Open(const UdsSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An open connection is kept as it is and the settings passed in are not looked at; Close must
    // come first for new ones to count.
    if (socket_ != kInvalidSocket) return true;
    verbose_ = settings.enableLog != 0;
    engineWord_ = settings.engineWord;
    LOG_LINE(0, LOG_MESS, "UDSSocketInit: UDS Verbose Log (%u)", settings.enableLog);
    LOG_LINE(0, LOG_MESS, "UDSSocketInit: Opening socket towards CorvanUDS server (%s:%u)", settings.address.c_str(),
             settings.port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG_LINE(0, LOG_ERROR, "UDSSocketInit: %s", GetSocketErrorText("creating CorvanUDS socket", 0));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(settings.port));
    // Only a numeric IPv4 address is accepted, so a host name fails here. The descriptor is closed
    // by hand on this path because `socket_` does not hold it yet.
    if (inet_pton(AF_INET, settings.address.c_str(), &address.sin_addr) != 1) {
        LOG_LINE(0, LOG_ERROR, "UDSSocketInit: connect failed : %s", GetSocketErrorText(nullptr, 10049));
        close(fd);
        return false;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        LOG_LINE(0, LOG_ERROR, "UDSSocketInit: connect failed : %s", GetSocketErrorText(nullptr, 0));
        close(fd);
        return false;
    }
    LOG_LINE(0, LOG_MESS, "UDSSocketInit: Setting SO_RCVTIMEO to %ld", static_cast<long>(settings.recvTimeoutMs));
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 us. With 0,
    // reads wait without limit.
    timeval timeout{static_cast<time_t>(settings.recvTimeoutMs / 1000),
                    static_cast<suseconds_t>(settings.recvTimeoutMs % 1000 * 1000)};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
        LOG_LINE(0, LOG_ERROR, "UDSSocketInit: Error in setting SO_RCVTIMEO %s", GetSocketErrorText(nullptr, 0));
    socket_ = fd;
    LOG_LINE(0, LOG_MESS, "UDSSocketInit: CorvanUDS socket #%d connection successful", fd);
    return true;
}

bool CUdsConnection::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ == kInvalidSocket) return true;
    LOG_LINE(0, LOG_MESS, "UDSSocketInit: closing CorvanUDS socket #%d", socket_);
    if (ShutdownConnection(socket_, true)) LOG_LINE(0, LOG_MESS, "UDSSocketInit: connection is down");
    else
        LOG_LINE(0, LOG_ERROR, "UDSSocketInit: %s on socket #%d", GetSocketErrorText("Shutdown connection", 0),
                 socket_);
    socket_ = kInvalidSocket;
    return true;
}

// Gives up a connection whose next bytes cannot be matched to a request. The caller holds
// `mutex_`, so this cannot go through Close, which would lock it again.
void CUdsConnection::Drop() {
    if (socket_ == kInvalidSocket) return;
    LOG_LINE(0, LOG_ERROR, "-UDS: dropping connection #%d: the reply stream cannot be followed", socket_);
    ShutdownConnection(socket_, false);
    socket_ = kInvalidSocket;
}

bool CUdsConnection::Send(const uint8_t* record, size_t size) {
    return SendSocketMsg(socket_, record, static_cast<int>(size), true, verbose_);
}

// Empties what has already arrived without waiting for more, as MSG_DONTWAIT makes recv fail at
// once on an empty socket. True means that surplus bytes were found; false says nothing of bytes
// still on their way.
bool CUdsConnection::DiscardStrayBytes() {
    bool any = false;
    uint8_t scratch[2048];
    while (socket_ != kInvalidSocket && recv(socket_, scratch, sizeof scratch, MSG_DONTWAIT) > 0) any = true;
    return any;
}

bool CUdsConnection::ReadReply(uint8_t* reply, size_t size) {
    const int got = ReadSocketMsgPackets(socket_, reply, static_cast<uint32_t>(size), false, verbose_);
    if (got != static_cast<int>(size)) {
        Drop();  // part of a reply may still come: nothing after it could be read right
        return false;
    }
    // The expected bytes did arrive, so the surplus is taken off and the connection kept, yet the
    // reply is refused because its size was not the agreed one.
    if (DiscardStrayBytes()) {
        LOG_LINE(0, LOG_ERROR, "-UDS: reply to command %d longer than %u bytes", reply[0], static_cast<unsigned>(size));
        return false;
    }
    return true;
}

bool CUdsConnection::Exchange(const uint8_t* record, size_t recordSize, uint8_t* reply, size_t replySize) {
    return socket_ != kInvalidSocket && Send(record, recordSize) && ReadReply(reply, replySize);
}

// Reads `count` unwanted bytes in pieces no larger than the scratch buffer, so that the next reply
// starts at the right place. A false result always comes with a dropped connection; a count of 0
// returns true without reading.
bool CUdsConnection::Discard(uint64_t count) {
    if (count > kMaxDiscard) {
        Drop();
        return false;
    }
    std::vector<uint8_t> scratch(std::min<uint64_t>(count, kPacketBytes));
    while (count > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, scratch.size()));
        if (ReadSocketMsgPackets(socket_, scratch.data(), piece, false, verbose_) != static_cast<int>(piece)) {
            Drop();
            return false;
        }
        count -= piece;
    }
    return true;
}

void CUdsConnection::Begin(uint8_t* record, size_t size, Command command) const {
    BeginRecord(record, size, command, engineWord_);
}

// A transfer record: the command, this process and the device's handle at the service.
void CUdsConnection::BeginTransfer(uint8_t* record, size_t size, Command command, uint32_t handle) const {
    Begin(record, size, command);
    Put32(record, at::kProcess, GetCurrentProcessId());
    Put32(record, at::kHandle, handle);
}

// A bulk record (write, read, test read): pipe, size and time-out after the transfer fields.
void CUdsConnection::BeginBulk(uint8_t (&record)[28], Command command, uint32_t handle, DWORD pipe, DWORD size,
                               DWORD timeoutMs) const {
    BeginTransfer(record, sizeof record, command, handle);
    Put32(record, at::kPipe, pipe);
    Put32(record, at::kSize, size);
    Put32(record, at::kTimeout, timeoutMs);
}

// The text is copied without its terminator and cut to kSerialField - 2 characters; for null the
// field stays as Begin left it.
void CUdsConnection::PutSerial(uint8_t* record, const char* serialNumber) {
    if (serialNumber) std::memcpy(record + at::kSerial, serialNumber, strnlen(serialNumber, kSerialField - 2));
}

// The announced count is checked against kMaxDevices before it is used to index the fixed-size
// reply. With 5 devices announced and room for 3, the first 3 entries are copied and `found` is 3.
bool CUdsConnection::QueryDeviceList(char (*entries)[kListEntry], DWORD capacity, DWORD* found) {
    if (!entries || !found) return false;
    *found = 0;
    uint8_t record[8];
    Begin(record, sizeof record, kDeviceList);
    uint8_t reply[360];
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Exchange(record, sizeof record, reply, sizeof reply)) return false;
    const uint32_t count = Get32(reply, at::kListCount);
    if (count > kMaxDevices) {
        LOG_LINE(0, LOG_ERROR, "-UDS: device list announces %u devices", count);
        return false;
    }
    const DWORD n = std::min<DWORD>(count, capacity);
    for (DWORD i = 0; i < n; ++i) {
        std::memcpy(entries[i], reply + at::kListEntries + i * kListEntry, kListEntry);
        entries[i][kListEntry - 1] = '\0';
    }
    *found = n;
    return true;
}

// The status word is handed over as the answer without being judged, so true tells only that the
// exchange worked and the caller must look at `answer`.
bool CUdsConnection::QueryStartup(const char* serialNumber, int32_t* answer) {
    if (!answer) return false;
    uint8_t record[24];
    Begin(record, sizeof record, kStartupQuery);
    PutSerial(record, serialNumber);
    Put32(record, at::kSerialProcess, GetCurrentProcessId());
    uint8_t reply[8];
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Exchange(record, sizeof record, reply, sizeof reply)) return false;
    *answer = static_cast<int32_t>(Get32(reply, at::kStatus));
    return true;
}

bool CUdsConnection::Connect(const char* serialNumber, uint32_t handle, DWORD* maxPacketSize) {
    uint8_t record[28];
    Begin(record, sizeof record, kConnect);
    PutSerial(record, serialNumber);
    Put32(record, at::kSerialProcess, GetCurrentProcessId());
    Put32(record, at::kSerialHandle, handle);
    uint8_t reply[12];
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Exchange(record, sizeof record, reply, sizeof reply) || Get32(reply, at::kStatus) != kStatusDone) return false;
    if (maxPacketSize) *maxPacketSize = Get32(reply, at::kMaxPacket);
    return true;
}

bool CUdsConnection::Disconnect(const char* serialNumber, uint32_t handle, uint32_t clearEntry) {
    uint8_t record[32];
    Begin(record, sizeof record, kDisconnect);
    PutSerial(record, serialNumber);
    Put32(record, at::kSerialProcess, GetCurrentProcessId());
    Put32(record, at::kSerialHandle, handle);
    Put32(record, at::kClearEntry, clearEntry);
    uint8_t reply[8];
    std::lock_guard<std::mutex> lock(mutex_);
    return Exchange(record, sizeof record, reply, sizeof reply) && Get32(reply, at::kStatus) == kStatusDone;
}

bool CUdsConnection::WriteControl(uint32_t handle, const BYTE* setup, const void* data, DWORD length) {
    if (!setup || length > kControlData || (length > 0 && !data)) return false;
    uint8_t record[540];
    BeginTransfer(record, sizeof record, kWriteControl, handle);
    std::memcpy(record + at::kSetup, setup, sizeof(UsbSetupPacket));
    if (length > 0) std::memcpy(record + at::kControlPayload, data, length);
    // The record goes out at its full 540 bytes whatever the payload, so this field tells the
    // service how many of them count.
    Put32(record, at::kWriteLength, length);
    uint8_t reply[8];
    std::lock_guard<std::mutex> lock(mutex_);
    return Exchange(record, sizeof record, reply, sizeof reply) && Get32(reply, at::kStatus) == kStatusDone;
}

bool CUdsConnection::ReadControl(uint32_t handle, const BYTE* setup, void* buffer, DWORD length, DWORD* received) {
    if (!setup || !buffer || !received || length == 0) return false;
    *received = 0;
    uint8_t record[28];
    BeginTransfer(record, sizeof record, kReadControl, handle);
    std::memcpy(record + at::kSetup, setup, sizeof(UsbSetupPacket));
    Put32(record, at::kReadLength, length);
    uint8_t reply[524];
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Exchange(record, sizeof record, reply, sizeof reply) || Get32(reply, at::kStatus) != kStatusDone) return false;
    const uint32_t count = Get32(reply, at::kReplyCount);
    // The count must fit both the caller's buffer and the data area of the reply: 100 bytes
    // announced for 64 asked are refused. The whole reply has been read by then, so the connection
    // is kept.
    if (count > std::min<DWORD>(length, kControlData)) {
        LOG_LINE(0, LOG_ERROR, "-ReadControl: reply announces %u bytes for %u asked", count, length);
        return false;
    }
    std::memcpy(buffer, reply + at::kReplyData, count);
    *received = count;
    return true;
}

// Takes three steps under one hold of the mutex: the request and its go-ahead, the data in
// packets, then a second reply with the outcome. Both replies have the same size and share one
// buffer.
bool CUdsConnection::WriteBulk(uint32_t handle, DWORD pipe, const void* data, DWORD size, DWORD timeoutMs) {
    if (!data || size == 0) return false;
    uint8_t record[28];
    BeginBulk(record, kWriteBulk, handle, pipe, size, timeoutMs);
    uint8_t reply[8];
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Exchange(record, sizeof record, reply, sizeof reply) || Get32(reply, at::kStatus) != kStatusDone) return false;
    if (verbose_) LOG_LINE(0, LOG_MESS, "-WriteBulk: Writing %u bytes...", size);
    if (SendSocketMsgPackets(socket_, data, size, true, verbose_) < 1) return false;
    if (verbose_) LOG_LINE(0, LOG_MESS, "-WriteBulk: Written %u bytes", size);
    return ReadReply(reply, sizeof reply) && Get32(reply, at::kStatus) == kStatusDone;
}

bool CUdsConnection::ReadBulk(uint32_t handle, DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received,
                              bool test) {
    if (!buffer || !received || length == 0) return false;
    *received = 0;
    const char* name = test ? "TestReadBulk" : "ReadBulk";
    uint8_t record[28];
    BeginBulk(record, test ? kTestReadBulk : kReadBulk, handle, pipe, length, timeoutMs);
    uint8_t reply[12];
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Exchange(record, sizeof record, reply, sizeof reply) || Get32(reply, at::kStatus) != kStatusDone) return false;
    const uint32_t announced = Get32(reply, at::kAnnounced);
    // The first comparison keeps the unsigned difference from wrapping. Too large an excess drops
    // the connection before the acknowledgement is sent.
    if (announced > length && announced - length > kMaxDiscard) {
        LOG_LINE(0, LOG_ERROR, "-%s: %u bytes announced for a buffer of %u", name, announced, length);
        Drop();
        return false;
    }
    uint8_t ack[16];
    BeginTransfer(ack, sizeof ack, kAcknowledge, handle);
    if (verbose_) LOG_LINE(0, LOG_MESS, "-%s: Sending ACK to UDS", name);
    if (!Send(ack, sizeof ack)) {
        LOG_LINE(0, LOG_ERROR, "-%s: SendSocketMsg failed", name);
        return false;
    }
    const uint32_t wanted = std::min<uint32_t>(announced, length);
    const int got = wanted > 0 ? ReadSocketMsgPackets(socket_, buffer, wanted, false, verbose_) : 0;
    if (got < 1 || static_cast<uint32_t>(got) != wanted) {
        LOG_LINE(0, LOG_ERROR, "-%s: ReadSocketMsgPackets failed (ret=%d)", name, got);
        // With nothing announced no data is due, so the read fails but the connection is kept.
        // After a short read the rest could still arrive, so the connection is dropped.
        if (wanted > 0) Drop();
        return false;
    }
    *received = static_cast<DWORD>(got);
    if (announced > length) {
        // More than the caller can hold: the rest is read off the stream, the read fails.
        LOG_LINE(0, LOG_ERROR, "-%s: %u bytes announced for a buffer of %u", name, announced, length);
        // For 700 bytes announced and a buffer of 512, 512 are stored and counted in `received`,
        // and the other 188 are read off here before the call returns false.
        Discard(announced - length);
        return false;
    }
    return true;
}

bool CUdsConnection::Drain(uint32_t handle, DWORD timeoutMs) {
    uint8_t record[32];
    BeginTransfer(record, sizeof record, kDrain, handle);
    Put32(record, at::kPipe, kDrainPipe);
    Put32(record, at::kSize, kDrainBytes);
    Put32(record, at::kDrainTimeout, timeoutMs);
    uint8_t reply[2048];
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ == kInvalidSocket || !Send(record, sizeof record)) return false;
    const int got = ReadSocketMsg(socket_, reply, sizeof reply, verbose_);
    if (got < 1) {
        // A late answer would be taken for the reply to the next command, so the connection cannot
        // be kept.
        Drop();
        return false;
    }
    // Stray bytes are looked for first, so they leave the stream even when the answer is refused
    // anyway. Success is exactly one byte that is not zero.
    return !DiscardStrayBytes() && got == 1 && reply[0] != 0;
}

// Writes `code` only when the service reports the query as done; false means that the error is not
// known, not that there was none.
bool CUdsConnection::LastUsbError(uint32_t handle, DWORD* code) {
    if (!code) return false;
    uint8_t record[16];
    BeginTransfer(record, sizeof record, kLastUsbError, handle);
    uint8_t reply[12];
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Exchange(record, sizeof record, reply, sizeof reply) || Get32(reply, at::kStatus) != kStatusDone) return false;
    *code = Get32(reply, at::kUsbError);
    return true;
}
