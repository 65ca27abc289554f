// The relay client against a service that answers from the input: the input is a list of
// replies, each a 16-bit little-endian length and that many bytes, and the service sends the
// next one for each record the client sends (and for the data behind a bulk write). A reply
// shorter than the client waits for is followed by the end of the stream. The client runs its
// every exchange in turn; it never reports more than it was asked for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <thread>
#include <vector>

#include "protocol/UdsRecords.h"
#include "transport/UdsConnection.h"

namespace {

// Reads exactly `size` bytes; false at the end of the stream.
bool ReadAll(int socket, uint8_t* buffer, size_t size) {
    for (size_t got = 0; got < size;) {
        const ssize_t n = recv(socket, buffer + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

class ScriptedService {
public:
    ScriptedService(int socket, const uint8_t* data, size_t size) : socket_(socket), data_(data), size_(size) {}

    void Serve() {
        std::vector<uint8_t> record;
        uint64_t pendingData = 0;  // bytes of an accepted bulk write still to come
        for (;;) {
            if (pendingData > 0) {
                record.resize(pendingData);
                if (!ReadAll(socket_, record.data(), record.size())) return;
                pendingData = 0;
                if (!Answer(8)) return;
                continue;
            }
            uint8_t command = 0;
            if (!ReadAll(socket_, &command, 1)) return;
            const uds::CommandInfo* info = uds::FindCommand(command);
            if (!info) return;
            record.assign(info->recordSize, 0);
            record[0] = command;
            if (!ReadAll(socket_, record.data() + 1, record.size() - 1)) return;
            // After a bulk read's acknowledge the client waits for the data it was promised.
            if (!Answer(command == uds::kAcknowledge ? promised_ : info->replySize)) return;
            // The client sends a bulk write's data only once its record was accepted.
            if (command == uds::kWriteBulk && done_) pendingData = uds::Get32(record.data(), uds::at::kSize);
        }
    }

private:
    // Sends the next reply; false (and the end of the stream) when it is shorter than expected
    // or there is none.
    bool Answer(uint32_t expected) {
        if (at_ + 2 > size_) return End();
        const size_t length = std::min<size_t>(data_[at_] | data_[at_ + 1] << 8, size_ - at_ - 2);
        const uint8_t* reply = data_ + at_ + 2;
        at_ += 2 + length;
        done_ = length >= 8 && uds::Get32(reply, uds::at::kStatus) == uds::kStatusDone;
        promised_ = length >= 12 ? uds::Get32(reply, uds::at::kAnnounced) : 0;
        if (length > 0 && send(socket_, reply, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) return End();
        return length >= expected || End();
    }
    bool End() {
        shutdown(socket_, SHUT_WR);
        return false;
    }

    int socket_;
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool done_ = false;      // the last reply's status was done
    uint32_t promised_ = 0;  // the bytes the last reply announced
};

int Listener(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("relay service");
        std::abort();
    }
    *port = ntohs(address.sin_port);
    return fd;
}

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint16_t port = 0;
    static const int listener = Listener(&port);
    UdsSettings settings;
    settings.port = port;
    settings.recvTimeoutMs = 2000;  // only a fault of the client waits that long
    CUdsConnection client;
    if (!client.Open(settings)) return 0;
    const int served = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (served < 0) return 0;
    ScriptedService service(served, data, size);
    std::thread thread([&] {
        service.Serve();
        shutdown(served, SHUT_WR);
    });

    char entries[4][uds::kListEntry];
    DWORD found = 0;
    if (client.QueryDeviceList(entries, 4, &found)) {
        Expect(found <= 4, "more devices than room");
        for (DWORD i = 0; i < found; ++i) Expect(std::memchr(entries[i], '\0', uds::kListEntry), "serial not ended");
    }
    int32_t answer = 0;
    client.QueryStartup("123456789", &answer);
    DWORD maxPacket = 0;
    client.Connect("123456789", 1, &maxPacket);
    const BYTE setupIn[8] = {0xC0, 100, 0, 0, 0, 0, 64, 0};
    uint8_t control[64];
    DWORD received = 0;
    if (client.ReadControl(1, setupIn, control, sizeof control, &received))
        Expect(received <= sizeof control, "control read past its buffer");
    const BYTE setupOut[8] = {0x40, 16, 1, 0, 0, 0, 4, 0};
    client.WriteControl(1, setupOut, "\1\2\3\4", 4);
    std::vector<uint8_t> bulk(4096);
    for (const bool test : {false, true}) {
        received = 0;
        if (client.ReadBulk(1, 0x81, bulk.data(), static_cast<DWORD>(bulk.size()), 1000, &received, test))
            Expect(received <= bulk.size(), "bulk read past its buffer");
    }
    client.WriteBulk(1, 0x01, bulk.data(), 64, 1000);
    DWORD code = 0;
    client.LastUsbError(1, &code);
    client.Drain(1, 100);
    client.Disconnect("123456789", 1, 0);
    client.Close();
    thread.join();
    close(served);
    return 0;
}
