// The USB-sharing service's stand-in: one thread per connection, one request at a time.
#include "sim/RelayServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "protocol/UdsRecords.h"
#include "sim/Simulator.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

// Bulk transfers larger than this are refused rather than buffered.
constexpr uint32_t kMaxBulk = 64u << 20;
// Control records carry no time-out of their own: the service uses the kit's usual one.
constexpr uint32_t kControlTimeoutMs = 10000;

// USB error codes the service reports through command 10.
constexpr uint32_t kUsbWriteBulk = 7;
constexpr uint32_t kUsbReadBulk = 8;
constexpr uint32_t kUsbWriteControl = 9;
constexpr uint32_t kUsbReadControl = 10;
constexpr uint32_t kUsbInternal = 30;

// Loops because recv may hand over fewer bytes than asked: for 16 bytes it may give 10, and the
// next call then asks for the other 6. False also covers a peer that closes partway, so a caller
// must not use the buffer after false.
bool ReadExact(int fd, uint8_t* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, buffer + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE would
// by default end the whole process.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Pads to nine digits, so 1234 becomes "000001234"; Serve compares this text with the serial field
// of a record, so both sides need the same padding. The largest uint32_t has ten digits and still
// fits the buffer.
std::string SerialText(uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%09u", serial);
    return text;
}

}  // namespace

// Owned by sessions_ and used by its own thread through a plain pointer. The descriptor is closed
// only after that thread is joined, so its number cannot be reused under a running Serve.
struct RelayServer::Session {
    int fd = -1;
    uint64_t current = 0;  // the scanner last connected on this connection
    // The engine's word at offset 4 of its first record; every later record carries the same.
    std::optional<uint32_t> engineWord;
    // Set as the thread's last step, so joining a session that shows true does not wait on its
    // peer.
    std::atomic<bool> done{false};
    std::thread thread;
};

// Sets listenFd_ only once socket, bind, listen and getsockname have all succeeded. After a
// failure no thread is started, and the destructor has nothing to stop.
RelayServer::RelayServer(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const int on = 1;
    // Lets a restarted server bind its port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return;
    }
    listenFd_ = fd;
    // Read back from the socket rather than copied from the argument: with port 0 the system picks
    // a free one, and this is how its number becomes known.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

RelayServer::~RelayServer() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    // Wakes the acceptor out of its blocking accept4; stopping_ is already set, so the loop then
    // ends and the join can return.
    shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    close(listenFd_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& session : sessions_) shutdown(session->fd, SHUT_RDWR);
    for (auto& session : sessions_) {
        session->thread.join();
        close(session->fd);
    }
}

void RelayServer::AcceptLoop() {
    while (!stopping_) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_ || errno != EINTR) break;
            continue;
        }
        // Held until the new session's thread is stored, so the list is never seen with a
        // half-made session. Finished sessions are reaped here, when the next connection comes in.
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                close((*it)->fd);
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
        auto session = std::make_unique<Session>();
        session->fd = fd;
        // Stays valid when sessions_ grows or shrinks around it, as the container moves the owning
        // pointers and not the Session itself.
        Session* s = session.get();
        sessions_.push_back(std::move(session));
        s->thread = std::thread([this, s] {
            Serve(*s);
            shutdown(s->fd, SHUT_RDWR);  // the peer sees the end now; the number stays ours until reaped
            s->done = true;
        });
    }
}

// Handle 0 means the scanner last connected on this connection. Before a connect, or after a
// disconnect of that scanner, this gives 0.
uint64_t RelayServer::Resolve(const Session& session, uint32_t handle) const {
    return handle != 0 ? handle : session.current;
}

// Takes mutex_ itself, so it must not be called with the lock held.
void RelayServer::SetUsbError(uint64_t scanner, uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    usbErrors_[scanner] = code;
}

// Answers records in turn until the peer closes, a transfer fails or a record breaks the protocol;
// returning is what ends the connection. Cases that break share the reply at the bottom, while
// those that have already answered in full use continue.
void RelayServer::Serve(Session& session) {
    using namespace uds;
    Simulator& bus = Simulator::Instance();
    const int fd = session.fd;
    uint8_t record[540];
    uint8_t reply[524];
    for (;;) {
        // The first 8 bytes hold the command and the engine's word, enough to look up how long the
        // whole record is.
        if (!ReadExact(fd, record, 8)) return;
        const uint32_t engineWord = Get32(record, kEngineWord);
        if (!session.engineWord) session.engineWord = engineWord;
        if (engineWord != *session.engineWord) return;
        const CommandInfo* info = FindCommand(record[0]);
        // An unknown command ends the connection: its length is not known, so the start of the
        // next record could not be found.
        if (!info || !ReadExact(fd, record + 8, info->recordSize - 8)) return;
        const Command command = info->command;
        BeginRecord(reply, info->replySize, command, engineWord);
        // Stays 0 unless a case succeeds, so a case that breaks early reports failure without
        // further work.
        uint32_t status = 0;
        const auto sendReply = [&] {
            if (command != kDrain) Put32(reply, at::kStatus, status);
            return WriteAll(fd, reply, info->replySize);
        };
        switch (command) {
            case kDeviceList: {
                reply[0] = 1;
                uint32_t count = 0;
                for (const auto& scanner : bus.Attached()) {
                    // Scanners beyond kMaxDevices are left out of the list, and the count covers
                    // just those written.
                    if (count == kMaxDevices) break;
                    const std::string text = SerialText(scanner->SerialNumber());
                    std::memcpy(reply + at::kListEntries + count * kListEntry, text.c_str(), text.size() + 1);
                    ++count;
                }
                Put32(reply, at::kListCount, count);
                if (!WriteAll(fd, reply, info->replySize)) return;  // the list reply has no status
                continue;
            }
            case kStartupQuery:
            case kConnect:
            case kDisconnect: {
                // One byte longer than the field and zeroed, so the text ends properly even when
                // the serial fills the field.
                char serial[kSerialField + 1] = {};
                std::memcpy(serial, record + at::kSerial, kSerialField);
                const uint32_t process = Get32(record, at::kSerialProcess);
                // A serial that is zero, blank or not a number asks for whichever scanner is free.
                const bool any = std::strtoul(serial, nullptr, 10) == 0;
                std::shared_ptr<ScannerModel> found;
                // Held from the search through the claim, so two processes connecting at once
                // cannot both take the same scanner.
                std::lock_guard<std::mutex> lock(mutex_);
                for (const auto& scanner : bus.Attached()) {
                    const auto claim = claims_.find(scanner->Id());
                    const bool free = claim == claims_.end() || claim->second == process;
                    // A named serial matches even when another process holds the scanner, which is
                    // how a query can answer 2. Without a serial, held scanners are passed over,
                    // so if others hold them all, nothing is found.
                    if (any ? free : SerialText(scanner->SerialNumber()) == serial) {
                        found = scanner;
                        break;
                    }
                }
                const auto claim = found ? claims_.find(found->Id()) : claims_.end();
                if (command == kStartupQuery) {
                    // All ones means no such scanner, 0 unclaimed, 1 claimed by the asking
                    // process, 2 claimed by another.
                    status = !found ? 0xFFFFFFFFu : claim == claims_.end() ? 0 : claim->second == process ? 1 : 2;
                } else if (command == kConnect) {
                    // A process may connect again to a scanner it already holds; the claim is
                    // simply written anew.
                    if (found && (claim == claims_.end() || claim->second == process)) {
                        claims_[found->Id()] = process;
                        session.current = found->Id();
                        Put32(reply, at::kMaxPacket, found->Description().maxPacketSize);
                        status = kStatusDone;
                    } else if (found) {
                        // Written directly, as SetUsbError would lock mutex_ a second time on this
                        // thread.
                        usbErrors_[found->Id()] = kUsbInternal;
                    }
                } else {
                    // Only the process that holds the claim can release it.
                    if (found && claim != claims_.end() && claim->second == process) claims_.erase(claim);
                    if (found && session.current == found->Id()) session.current = 0;
                    status = found ? kStatusDone : 0;
                }
                break;
            }
            case kWriteControl:
            case kReadControl: {
                const uint64_t id = Resolve(session, Get32(record, at::kHandle));
                const std::shared_ptr<ScannerModel> scanner = bus.Find(id);
                const UsbSetupPacket setup = ReadSetupPacket(record + at::kSetup);
                const bool write = command == kWriteControl;
                const uint32_t length = Get32(record, write ? at::kWriteLength : at::kReadLength);
                uint32_t moved = 0;
                uint32_t kit = WDU_ERR_INVALID_PARAMETER;
                // The setup packet must agree with the command's direction and fit the record's
                // length: wLength 64 with length 32 is refused. A refused request never reaches
                // the scanner but still leaves a USB error.
                if (scanner && length <= kControlData && setup.wLength <= length && IsDeviceToHost(setup) != write)
                    kit = scanner->Control(setup, write ? record + at::kControlPayload : reply + at::kReplyData, length,
                                           &moved, kControlTimeoutMs);
                if (kit == WDU_OK) {
                    status = kStatusDone;
                    if (!write) Put32(reply, at::kReplyCount, moved);
                } else {
                    SetUsbError(id, write ? kUsbWriteControl : kUsbReadControl);
                }
                break;
            }
            case kWriteBulk: {
                const uint64_t id = Resolve(session, Get32(record, at::kHandle));
                const std::shared_ptr<ScannerModel> scanner = bus.Find(id);
                const uint32_t size = Get32(record, at::kSize);
                // Refused before any data are read, so a client that sees status 0 here must not
                // send them. Exactly 67108864 bytes still pass.
                if (!scanner || size == 0 || size > kMaxBulk) {
                    SetUsbError(id, kUsbWriteBulk);
                    break;
                }
                status = kStatusDone;
                // A write is answered twice: this reply invites the data, and the one after the
                // transfer carries its result.
                if (!sendReply()) return;
                std::vector<uint8_t> data(size);
                if (!ReadExact(fd, data.data(), size)) return;
                uint32_t moved = 0;
                const uint32_t kit =
                    scanner->Bulk(Get32(record, at::kPipe), data.data(), size, &moved, Get32(record, at::kTimeout));
                status = kit == WDU_OK ? kStatusDone : 0;
                if (kit != WDU_OK) SetUsbError(id, kUsbWriteBulk);
                break;
            }
            case kReadBulk:
            case kTestReadBulk: {
                const uint64_t id = Resolve(session, Get32(record, at::kHandle));
                const std::shared_ptr<ScannerModel> scanner = bus.Find(id);
                const uint32_t length = Get32(record, at::kSize);
                std::vector<uint8_t> data;
                uint32_t moved = 0;
                uint32_t kit = WDU_ERR_INVALID_PARAMETER;
                // The transfer runs before anything is answered, because the reply announces how
                // many bytes came.
                if (scanner && length > 0 && length <= kMaxBulk) {
                    data.resize(length);
                    kit = scanner->Bulk(Get32(record, at::kPipe), data.data(), length, &moved,
                                        Get32(record, at::kTimeout));
                }
                if (kit != WDU_OK) {
                    SetUsbError(id, kUsbReadBulk);
                    break;
                }
                status = kStatusDone;
                // The count may be below what was asked: if 512 are requested and 100 arrive, 100
                // is announced and 100 are sent.
                Put32(reply, at::kAnnounced, moved);
                if (!sendReply()) return;
                // The data follow only after the client's 16-byte acknowledge. It is expected even
                // when the count is 0; anything else in its place ends the connection.
                uint8_t ack[16];
                if (!ReadExact(fd, ack, sizeof ack) || ack[0] != kAcknowledge) return;
                if (!WriteAll(fd, data.data(), moved)) return;
                continue;
            }
            case kLastUsbError: {
                const uint64_t id = Resolve(session, Get32(record, at::kHandle));
                std::lock_guard<std::mutex> lock(mutex_);
                const auto it = usbErrors_.find(id);
                // 0 when no error was recorded for this scanner. Reading the code does not clear
                // it, nor does a later successful transfer.
                Put32(reply, at::kUsbError, it == usbErrors_.end() ? 0 : it->second);
                status = kStatusDone;
                break;
            }
            // Reads waiting data and throws them away. The transfer's result is ignored: the first
            // reply byte tells only whether the scanner exists.
            case kDrain: {
                const std::shared_ptr<ScannerModel> scanner = bus.Find(Resolve(session, Get32(record, at::kHandle)));
                std::vector<uint8_t> scratch(kDrainBytes);
                uint32_t moved = 0;
                if (scanner)
                    scanner->Bulk(kDrainPipe, scratch.data(), kDrainBytes, &moved, Get32(record, at::kDrainTimeout));
                reply[0] = scanner ? 1 : 0;
                break;
            }
            case kAcknowledge: continue;  // an acknowledge with no read in progress: nothing to answer
        }
        if (!sendReply()) return;
    }
}

}  // namespace sim
