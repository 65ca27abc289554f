// The relay client against a scripted peer: the records it sends, the replies it refuses, and
// random replies for a bounded time.
#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "platform/registry.h"
#include "platform/thread.h"
#include "support/TestFolders.h"
#include "transport/UdsConnection.h"
#include "usbkit/UsbSetupPacket.h"

namespace sorvel::test {
namespace {

using namespace uds;

// Runs CUdsConnection over real loopback sockets against a peer thread whose answers each test
// supplies as a function. The peer reads a record, sized by its command byte, stores a copy and
// then calls that function, which may write any reply at all. Since a record is stored before it
// is answered, a client call that has received its reply finds its record in Records(). Tests
// compare those records with the call's arguments, or make a second call to see whether the stream
// is still in step. The registry test at the end needs no peer.
bool ReadExact(int fd, uint8_t* buffer, size_t size) {
    return size == 0 ||
           ReadSocketMsgPackets(fd, buffer, static_cast<uint32_t>(size), true, false) == static_cast<int>(size);
}

// Does not report a failed send: a script may still be writing when the client has already dropped
// the connection.
void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) SendSocketMsgPackets(fd, bytes.data(), static_cast<uint32_t>(bytes.size()), false, false);
}

// Builds a reply that is zero except for its command and status. The size must be at least 1;
// below 8 bytes there is no room for the status, so it is left out.
std::vector<uint8_t> Reply(Command command, size_t size, uint32_t status) {
    std::vector<uint8_t> r(size, 0);
    r[0] = command;
    if (size >= 8) Put32(r.data(), at::kStatus, status);
    return r;
}

// A peer on the loopback address that reads whole records and lets the test answer each one.
// The answer gets the record and the connection; it returns false to close the connection.
class ScriptedPeer {
public:
    using Answer = std::function<bool(const std::vector<uint8_t>& record, int fd)>;

    // Binds and listens before the thread starts, so Port() is valid and a client can connect as
    // soon as the constructor returns. The answer function runs on the peer's thread, so whatever
    // it captures by reference is shared with the test.
    explicit ScriptedPeer(Answer answer) : answer_(std::move(answer)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listen_, 4);
        // The port was left 0 in the bind, which lets the system choose a free one; this reads
        // back which it chose.
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedPeer() {
        // Set before the sockets are shut down, so that Run, once woken, leaves its loop instead
        // of accepting again.
        stopping_ = true;
        shutdown(listen_, SHUT_RDWR);
        const int fd = current_.exchange(-1);
        // Wakes a read that is waiting for the client's next record; without it the join would
        // wait as long as the client stays connected. Closing the descriptor is left to Run.
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
        thread_.join();
        // Closed only after the join, because Run uses the listening socket until it ends.
        close(listen_);
    }
    uint16_t Port() const { return port_; }
    // Returns a copy under the lock, since the peer's thread may be appending.
    std::vector<std::vector<uint8_t>> Records() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

private:
    // Serves one connection at a time and goes back to accept when it ends, which lets a test open
    // its client again on the same port.
    void Run() {
        while (!stopping_) {
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            current_ = fd;
            for (;;) {
                std::vector<uint8_t> record(8);
                if (!ReadExact(fd, record.data(), 8)) break;
                const CommandInfo* info = FindCommand(record[0]);
                // Without a known command the record's length is unknown too, so the stream cannot
                // be followed and the connection is dropped.
                if (!info) break;
                record.resize(info->recordSize);
                // The first 8 bytes are already in, so only the rest is read; a record of exactly
                // 8 leaves 0, which ReadExact answers with true.
                if (!ReadExact(fd, record.data() + 8, info->recordSize - 8)) break;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    records_.push_back(record);
                }
                if (!answer_(record, fd)) break;
            }
            // The exchange tells whether the destructor has already taken the descriptor to shut
            // it down; if so, Run just closes it.
            if (current_.exchange(-1) >= 0) shutdown(fd, SHUT_RDWR);
            close(fd);
        }
    }

    Answer answer_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> current_{-1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> records_;
};

class RelayClient : public ::testing::Test {
protected:
    // Can be called again after the connection was dropped. The short time-out is for tests in
    // which the client waits for bytes that do not come.
    bool Open(ScriptedPeer& peer, DWORD recvTimeoutMs = 2000, uint32_t engineWord = kProtocolValue) {
        UdsSettings settings;
        settings.port = peer.Port();
        settings.recvTimeoutMs = recvTimeoutMs;
        settings.engineWord = engineWord;
        return relay_.Open(settings);
    }

    TestFolders folders_;
    CUdsConnection relay_;
    BYTE setup_[8] = {kUsbVendorIn, 1, 0, 1, 0, 0, 4, 0};
};

TEST_F(RelayClient, RecordsCarryCommandProtocolValueAndFields) {
    ScriptedPeer peer([](const std::vector<uint8_t>& record, int fd) {
        WriteAll(fd, Reply(static_cast<Command>(record[0]), FindCommand(record[0])->replySize, 0));
        return true;
    });
    ASSERT_TRUE(Open(peer));
    uint8_t buffer[64];
    DWORD received = 0;
    EXPECT_FALSE(relay_.ReadBulk(0x1234, 0x81, buffer, sizeof buffer, 777, &received, false));
    int32_t answer = 0;
    // The same zero status that refuses the bulk read above is a completed exchange for this call.
    EXPECT_TRUE(relay_.QueryStartup("12345678901234", &answer));
    const auto records = peer.Records();
    ASSERT_EQ(records.size(), 2u);
    const std::vector<uint8_t> head(records[0].begin(), records[0].begin() + 8);
    // Command 9 in the first byte, then the engine word 6 at offset 4, low byte first.
    EXPECT_EQ(head, (std::vector<uint8_t>{9, 0, 0, 0, 6, 0, 0, 0}));
    EXPECT_EQ(Get32(records[0].data(), at::kHandle), 0x1234u);
    EXPECT_EQ(Get32(records[0].data(), at::kPipe), 0x81u);
    EXPECT_EQ(Get32(records[0].data(), at::kSize), 64u);
    EXPECT_EQ(Get32(records[0].data(), at::kTimeout), 777u);
    // The 14 characters passed in are cut to 10, and a zero byte follows them in the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[1].data() + at::kSerial)), "1234567890");
    EXPECT_EQ(Get32(records[1].data(), at::kSerialProcess), GetCurrentProcessId());
}

// An engine that sends its engine type at offset 4 (0 here) sends it in every record, the
// acknowledge of a read too, and a refused read sends no acknowledge and reports nothing read.
TEST_F(RelayClient, RecordsCarryTheEngineWordItWasOpenedWith) {
    // Read on the peer's thread, and changed only between two calls, when no exchange is running.
    bool refuse = true;
    ScriptedPeer peer([&](const std::vector<uint8_t>& record, int fd) {
        if (record[0] == kAcknowledge) {
            WriteAll(fd, {1, 2, 3, 4});
            return true;
        }
        std::vector<uint8_t> r =
            Reply(static_cast<Command>(record[0]), FindCommand(record[0])->replySize, refuse ? 0 : kStatusDone);
        // Announced in the refusal as well, so the test shows that a refused read ignores the
        // count.
        Put32(r.data(), at::kAnnounced, 4);
        WriteAll(fd, r);
        return true;
    });
    ASSERT_TRUE(Open(peer, 2000, 0));
    uint8_t buffer[4];
    // Starts at a value no reply contains, so the 0 below must have been written by the client.
    DWORD received = 99;
    EXPECT_FALSE(relay_.ReadBulk(7, 0x82, buffer, sizeof buffer, 100, &received, false));
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(peer.Records().size(), 1u);  // no acknowledge after the refusal
    refuse = false;
    EXPECT_TRUE(relay_.ReadBulk(7, 0x82, buffer, sizeof buffer, 100, &received, false));
    EXPECT_EQ(received, 4u);
    const auto records = peer.Records();
    // The refused read, the accepted read and the acknowledge of the second.
    ASSERT_EQ(records.size(), 3u);
    for (const auto& record : records) {
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 1, record.begin() + 8), (std::vector<uint8_t>(7, 0)));
    }
    EXPECT_EQ(records[2][0], kAcknowledge);
    EXPECT_EQ(Get32(records[2].data(), at::kHandle), 7u);
}

TEST_F(RelayClient, BulkDataMovesInPacketsAfterTheAcknowledge) {
    std::vector<uint8_t> written;
    ScriptedPeer peer([&](const std::vector<uint8_t>& record, int fd) {
        if (record[0] == kWriteBulk) {
            // A write gets two replies: this one lets the data come, the one after the data
            // confirms it.
            WriteAll(fd, Reply(kWriteBulk, 8, 1));
            written.resize(Get32(record.data(), at::kSize));
            if (!ReadExact(fd, written.data(), written.size())) return false;
            WriteAll(fd, Reply(kWriteBulk, 8, 1));
        } else if (record[0] == kReadBulk) {
            std::vector<uint8_t> r = Reply(kReadBulk, 12, 1);
            Put32(r.data(), at::kAnnounced, 20000);
            WriteAll(fd, r);
            uint8_t ack[16];
            // The acknowledge is read here, inside the answer, so Run does not see it; left
            // unread, it would be taken for the next record.
            if (!ReadExact(fd, ack, 8) || ack[0] != kAcknowledge || !ReadExact(fd, ack + 8, 8)) return false;
            std::vector<uint8_t> data(20000);
            // A period of 251 does not divide packet sizes that are powers of two, so a lost or
            // swapped packet changes the bytes. The last one is 19999 % 251 = 170.
            for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
            WriteAll(fd, data);
        }
        return true;
    });
    ASSERT_TRUE(Open(peer));
    std::vector<uint8_t> out(20000);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i);
    EXPECT_TRUE(relay_.WriteBulk(0, 1, out.data(), 20000, 100));
    // The second reply is sent after the peer has filled the vector, so it is complete once
    // WriteBulk returns.
    EXPECT_EQ(written, out);
    std::vector<uint8_t> in(20000);
    DWORD received = 0;
    EXPECT_TRUE(relay_.ReadBulk(0, 0x81, in.data(), 20000, 100, &received, false));
    EXPECT_EQ(received, 20000u);
    EXPECT_EQ(in[19999], 19999 % 251);
}

TEST_F(RelayClient, WriteBulkRefusedFirstSendsNoData) {
    ScriptedPeer peer([](const std::vector<uint8_t>& record, int fd) {
        WriteAll(fd, Reply(static_cast<Command>(record[0]), FindCommand(record[0])->replySize, 0));
        return true;
    });
    ASSERT_TRUE(Open(peer));
    const uint8_t data[100] = {};
    EXPECT_FALSE(relay_.WriteBulk(0, 1, data, sizeof data, 100));
    DWORD code = 0;
    EXPECT_FALSE(relay_.LastUsbError(0, &code));  // the reply of status 0 again; the stream held
    // The write and the error query. Data sent in spite of the refusal would have been read by Run
    // as the head of another record.
    EXPECT_EQ(peer.Records().size(), 2u);
}

// One malformed answer, the call that receives it, and what is left of the connection afterwards.
struct BadReply {
    const char* name;
    std::function<void(const std::vector<uint8_t>& record, int fd)> send;  // the peer's answer
    std::function<bool(CUdsConnection&)> call;
    bool usableAfter;  // the next exchange on the connection still works
};

// Lets GoogleTest name the case in its messages instead of dumping the bytes of the structure.
void PrintTo(const BadReply& c, std::ostream* os) { *os << c.name; }

bool ListCall(CUdsConnection& r) {
    char entries[kMaxDevices][kListEntry];
    DWORD found = 0;
    return r.QueryDeviceList(entries, kMaxDevices, &found);
}

bool ReadControlCall(CUdsConnection& r) {
    // The last two bytes are the length of the USB setup packet, low byte first: 4, the size of
    // the buffer below.
    BYTE setup[8] = {kUsbVendorIn, 1, 0, 0, 0, 0, 4, 0};
    uint8_t buffer[4];
    DWORD received = 0;
    return r.ReadControl(0, setup, buffer, sizeof buffer, &received);
}

bool ReadBulkCall(CUdsConnection& r) {
    uint8_t buffer[100];
    DWORD received = 0;
    return r.ReadBulk(0, 0x81, buffer, sizeof buffer, 100, &received, false);
}

bool DrainCall(CUdsConnection& r) { return r.Drain(0, 20); }

const BadReply kBadReplies[] = {
    {"thirty-three devices",
     [](const std::vector<uint8_t>&, int fd) {
         std::vector<uint8_t> r = Reply(kDeviceList, 360, 1);
         // Only the count is wrong. The reply is still taken off the stream whole, so the next
         // exchange starts at its own reply.
         Put32(r.data(), at::kListCount, 33);
         WriteAll(fd, r);
     },
     ListCall, true},
    {"control reply longer than asked",
     [](const std::vector<uint8_t>&, int fd) {
         std::vector<uint8_t> r = Reply(kReadControl, 524, 1);
         // Claims 600 bytes, more than the 4 asked for and more than the whole 524-byte reply
         // could hold.
         Put32(r.data(), at::kReplyCount, 600);
         WriteAll(fd, r);
     },
     ReadControlCall, true},
    {"bulk data beyond the buffer",
     [](const std::vector<uint8_t>&, int fd) {
         std::vector<uint8_t> r = Reply(kReadBulk, 12, 1);
         Put32(r.data(), at::kAnnounced, 20000);
         WriteAll(fd, r);
         uint8_t ack[16];
         ReadExact(fd, ack, sizeof ack);
         // The client's buffer holds 100 bytes. For the next exchange to work, it has to take all
         // 20000 off the stream and still fail the call.
         WriteAll(fd, std::vector<uint8_t>(20000, 0x42));
     },
     ReadBulkCall, true},
    {"bulk data announced past any reason",
     [](const std::vector<uint8_t>&, int fd) {
         std::vector<uint8_t> r = Reply(kReadBulk, 12, 1);
         // Nearly 4 GiB, of which nothing is sent. The client gives up the connection rather than
         // wait for it.
         Put32(r.data(), at::kAnnounced, 0xFFFFFFF0u);
         WriteAll(fd, r);
     },
     ReadBulkCall, false},
    {"reply cut short",
     [](const std::vector<uint8_t>&, int fd) {
         // 100 bytes of a list reply, which is 360 bytes long in the first case, and then the end
         // of the stream.
         WriteAll(fd, std::vector<uint8_t>(100, 1));
         shutdown(fd, SHUT_RDWR);
     },
     ListCall, false},
    {"reply longer than its record",
     [](const std::vector<uint8_t>&, int fd) {
         // The 40 surplus bytes must be gone before the next exchange, or its reply would appear
         // to begin with them.
         std::vector<uint8_t> r = Reply(kReadControl, 524 + 40, 1);
         WriteAll(fd, r);
     },
     ReadControlCall, true},
    {"drain reply of two bytes",
     [](const std::vector<uint8_t>&, int fd) {
         WriteAll(fd, {1, 1});
     },
     DrainCall, true},
    {"drain reply of a zero byte", [](const std::vector<uint8_t>&, int fd) { WriteAll(fd, {0}); }, DrainCall, true},
};

class MalformedReplies : public RelayClient, public ::testing::WithParamInterface<BadReply> {};

TEST_P(MalformedReplies, AreRefusedAndTheStreamIsKeptOrDropped) {
    const BadReply& c = GetParam();
    // The first exchange gets the bad reply and later ones a good error reply, so a failure of the
    // second call can only come from what the first left behind.
    std::atomic<int> exchanges{0};
    ScriptedPeer peer([&](const std::vector<uint8_t>& record, int fd) {
        if (exchanges++ == 0) {
            c.send(record, fd);
            return true;
        }
        WriteAll(fd, Reply(kLastUsbError, 12, 1));
        return true;
    });
    ASSERT_TRUE(Open(peer));
    EXPECT_FALSE(c.call(relay_));
    DWORD code = 0;
    // Succeeds only if the client finds this reply at the start of what it reads; leftover bytes
    // or a dropped connection make it fail.
    EXPECT_EQ(relay_.LastUsbError(0, &code), c.usableAfter);
    EXPECT_EQ(relay_.IsConnected(), c.usableAfter);
}

INSTANTIATE_TEST_SUITE_P(Relay, MalformedReplies, ::testing::ValuesIn(kBadReplies), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest does not accept spaces or hyphens in a test name: "thirty-three devices" becomes
    // "thirty_three_devices".
    for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Random answers, some cut short, some too long, some closing the connection, for every kind
// of exchange: the client fails cleanly and never reads past its buffers.
TEST_F(RelayClient, SurvivesRandomReplies) {
    std::mt19937 random(20240605);
    std::mutex randomMutex;
    ScriptedPeer peer([&](const std::vector<uint8_t>& record, int fd) {
        std::lock_guard<std::mutex> lock(randomMutex);
        const CommandInfo* info = FindCommand(record[0]);
        // Shapes 0 to 2 have the proper size, the others 0 to 699 bytes. Shapes 0 to 4 carry the
        // right command if they have 8 bytes or more, and 5 to 7 are wholly random.
        const uint32_t shape = random() % 8;
        size_t size = shape < 3 ? info->replySize : random() % 700;
        std::vector<uint8_t> reply(size);
        for (uint8_t& b : reply) b = static_cast<uint8_t>(random());
        if (size >= 8 && shape < 5) {
            reply[0] = record[0];
            // Status 1 in two of three cases, so that many replies get past the status check and
            // their counts are put to use.
            Put32(reply.data(), at::kStatus, random() % 3 ? 1 : random());
        }
        // Keeps the count below 40000 for shapes 0 and 1: often beyond the 4096-byte buffer, yet
        // small enough to be read off. Shapes 2 to 4 keep a count from the full 32-bit range.
        if (size >= 12 && shape < 2) Put32(reply.data(), 8, random() % 40000);
        WriteAll(fd, reply);
        if (record[0] == kReadBulk || record[0] == kTestReadBulk) {
            // Sent without waiting for an acknowledge and with a length unrelated to the announced
            // one, so the client may find too little data or too much.
            std::vector<uint8_t> data(random() % 30000);
            for (uint8_t& b : data) b = static_cast<uint8_t>(random());
            WriteAll(fd, data);
        }
        // Closes the connection after about one answer in 16.
        return random() % 16 != 0;
    });
    // A generator of its own for the test's thread, so the order of the calls does not depend on
    // how many random numbers the peer has used.
    std::mt19937 choose(7);
    std::vector<uint8_t> buffer(4096);
    // A number of exchanges rather than a time: a loaded machine fits fewer into a second, and
    // a reply the client waits for in vain costs its whole receive time-out.
    for (int call = 0; call < 400; ++call) {
        if (!relay_.IsConnected()) {
            // A receive time-out of 30 ms keeps each wait for missing bytes short over the 400
            // calls.
            ASSERT_TRUE(Open(peer, 30));
        }
        DWORD received = 0;
        switch (choose() % 8) {
            case 0: ListCall(relay_); break;
            case 1: ReadControlCall(relay_); break;
            case 2:
                if (relay_.ReadBulk(0, 0x81, buffer.data(), static_cast<DWORD>(buffer.size()), 10, &received,
                                    choose() % 2)) {
                    // The count is checked for reads reported as successful, whose caller would go
                    // on to use that many bytes.
                    EXPECT_LE(received, buffer.size());
                }
                break;
            case 3: relay_.WriteBulk(0, 1, buffer.data(), 1000, 10); break;
            case 4: DrainCall(relay_); break;
            case 5: {
                int32_t answer;
                relay_.QueryStartup("42", &answer);
                break;
            }
            case 6: {
                DWORD packet = 0;
                relay_.Connect("42", 0, &packet);
                break;
            }
            default: {
                DWORD code = 0;
                relay_.LastUsbError(0, &code);
                break;
            }
        }
    }
}

// The relay settings come from the machine key, else the user key; a value out of its range
// keeps its default, and the address defaults to this machine.
TEST(RelaySettings, ReadFromTheRegistryWithinTheirRanges) {
    TestFolders folders;
    EXPECT_EQ(UdsSettings::FromRegistry().address, "127.0.0.1");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvan\\SorvelAPI", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS);
    const auto setDword = [&](const char* name, DWORD value) {
        RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    // 17 characters, where a dotted IPv4 address has at most 15; the default address stays.
    const std::string longAddress = "1234567890.123456";
    RegSetValueEx(key, "UDSAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(longAddress.c_str()),
                  static_cast<DWORD>(longAddress.size() + 1));
    // 80 is refused and 65100 stays, while 1024 is accepted further down. In the same way a log
    // value of 3 is refused and 2 accepted.
    setDword("UDSPort", 80);
    setDword("UDSEnableLog", 3);
    setDword("UDSRecvTimeout", 1500);
    UdsSettings s = UdsSettings::FromRegistry();
    EXPECT_EQ(s.address, "127.0.0.1");
    EXPECT_EQ(s.port, 65100u);
    EXPECT_EQ(s.enableLog, 0u);
    // The valid time-out is taken although the three values beside it were refused: each setting
    // is judged by itself.
    EXPECT_EQ(s.recvTimeoutMs, 1500u);
    const std::string address = "10.0.0.7";
    RegSetValueEx(key, "UDSAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                  static_cast<DWORD>(address.size() + 1));
    setDword("UDSPort", 1024);
    setDword("UDSEnableLog", 2);
    RegCloseKey(key);
    // Reads the registry anew, so the values just written replace those of the earlier call.
    s = UdsSettings::FromRegistry();
    EXPECT_EQ(s.address, "10.0.0.7");
    EXPECT_EQ(s.port, 1024u);
    EXPECT_EQ(s.enableLog, 2u);
}

}  // namespace
}  // namespace sorvel::test
