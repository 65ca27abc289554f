// The request server's transport on loopback, on the real clock: receiving and answering
// requests, the two connection slots, the time-out of a peer that stops in the middle of a
// message, the length limit, the settings, the hidden window and the stop; and a bounded run of
// random and truncated messages after which every connection was answered or closed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/requestserver/RequestClient.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/window_messages.h"
#include "requestserver/RequestMessage.h"
#include "requestserver/RequestServer.h"
#include "requestserver/ServerSettings.h"
#include "support/TestFolders.h"

using namespace requestserver;
using requestserver::test::Client;
using requestserver::test::FreePort;

namespace {

constexpr uint32_t kNoReplyId = 77;

// Answers every request with 254 and its data, nothing for kind 77; keeps the events.
class EchoProcessor : public RequestProcessor {
public:
    std::optional<std::string> ProcessRequest(std::string_view text) override {
        RequestMessage message;
        ReadMessage(text, &message);
        ++requests;
        if (message.id == kNoReplyId) return std::nullopt;
        return WriteMessage(message.id == 0 ? kReplyRefused : kReplyAccepted, {}, {}, message.data);
    }
    void OnScannerEvent(WPARAM code, LPARAM data) override {
        std::lock_guard<std::mutex> hold(mutex);
        events.emplace_back(code, data);
    }
    std::atomic<int> requests{0};
    std::mutex mutex;
    std::vector<std::pair<WPARAM, LPARAM>> events;
};

void SetValue(const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void SetText(const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

std::string Request(uint32_t id, std::string_view data, bool padded = true) {
    std::string wire = *WriteMessage(id, {"jobid"}, {1}, data);
    if (!padded) wire = wire.substr(23, wire.find("<//msg>") + 7 - 23);
    return wire;
}

class RequestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = FreePort();
        SetValue("ARHServerPort", port_);
        SetValue("ARHReceiveTimeout", 300);
    }
    void StartServer() {
        server_ = std::make_unique<CRequestServer>(processor_, lock_);
        server_->Start();
        ASSERT_TRUE(server_->WaitListening(5000));
    }
    // A connection on which `request` was answered (the answer in `reply`). A slot whose
    // handler is still ending counts as taken for a moment, so the connection is made again,
    // for at most 10 s, until it is served.
    std::unique_ptr<Client> ServedConnection(const std::string& request,
                                             std::optional<RequestMessage>* reply = nullptr) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            auto client = std::make_unique<Client>(port_);
            if (client->Send(request))
                if (std::optional<RequestMessage> answer = client->Reply(1000)) {
                    if (reply) *reply = std::move(answer);
                    return client;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return nullptr;
    }

    sorvel::test::TestFolders folders_;
    uint16_t port_ = 0;
    EchoProcessor processor_;
    platform::RecursiveMutex lock_;
    std::unique_ptr<CRequestServer> server_;
};

}  // namespace

TEST_F(RequestServerTest, AnswersRequestsHoweverTheyArrive) {
    // The pause inside the split request must stay within the receive time-out also when the
    // machine is loaded; the time-out itself is tried elsewhere.
    SetValue("ARHReceiveTimeout", 10000);
    StartServer();
    Client client(port_);
    ASSERT_TRUE(client.Connected());
    // Split over several sends, padded: processed once, when the end tag has arrived.
    const std::string wire = Request(1, "first");
    ASSERT_TRUE(client.Send(wire.substr(0, 40)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(client.Send(wire.substr(40)));
    std::optional<RequestMessage> reply = client.Reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, kReplyAccepted);
    EXPECT_EQ(reply->data, "first");
    // Two requests in one write, the second without header or padding: both are answered.
    ASSERT_TRUE(client.Send(Request(1, "second") + Request(2, "third", false)));
    reply = client.Reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, "second");
    reply = client.Reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, "third");
    // A request without a reply keeps the connection.
    ASSERT_TRUE(client.Send(Request(kNoReplyId, "") + Request(1, "fourth", false)));
    reply = client.Reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, "fourth");
    EXPECT_EQ(processor_.requests, 5);
}

TEST_F(RequestServerTest, ThirdConnectionIsClosedWithoutReply) {
    StartServer();
    Client first(port_), second(port_);
    ASSERT_TRUE(first.Send(Request(1, "a")));
    ASSERT_TRUE(first.Reply());
    ASSERT_TRUE(second.Send(Request(1, "b")));
    ASSERT_TRUE(second.Reply());
    Client third(port_);
    ASSERT_TRUE(third.Connected());
    third.Send(Request(1, "c"));
    EXPECT_TRUE(third.ClosedWithoutReply());
    // Once a slot is free again a new connection is served.
    first.EndSending();
    EXPECT_TRUE(first.ClosedWithoutReply());
    EXPECT_TRUE(ServedConnection(Request(1, "d")));
}

TEST_F(RequestServerTest, DropsPeersThatStopOrAnnounceTooMuch) {
    StartServer();
    {
        Client stalled(port_);
        const std::string wire = Request(1, "x");
        ASSERT_TRUE(stalled.Send(wire.substr(0, 30)));
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(stalled.ClosedWithoutReply(5000));
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    }
    {
        // An idle connection between messages is kept.
        std::unique_ptr<Client> idle = ServedConnection(Request(1, "first"));
        ASSERT_TRUE(idle);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(idle->Send(Request(1, "late")));
        EXPECT_TRUE(idle->Reply());
    }
    {
        // A length beyond the maximum closes the connection at once: with a receive time-out
        // of a minute, a close within half of it can only be the length check.
        server_.reset();
        port_ = FreePort();
        SetValue("ARHServerPort", port_);
        SetValue("ARHReceiveTimeout", 60000);
        StartServer();
        Client boastful(port_);
        ASSERT_TRUE(boastful.Send("<#len>0999999999<//len><#msg><#id>1<//id>"));
        EXPECT_TRUE(boastful.ClosedWithoutReply(30000));
    }
}

TEST_F(RequestServerTest, SettingsKeepTheirDefaultsOutsideTheirRanges) {
    struct Case {
        DWORD port;
        uint32_t expected;
    } const cases[] = {{1024, 65105}, {1025, 1025}, {65534, 65534}, {65535, 65105}};
    for (const Case& c : cases) {
        SetValue("ARHServerPort", c.port);
        EXPECT_EQ(ReadServerSettings().port, c.expected) << c.port;
    }
    SetText("ARHServerAddress", "127.000.000.0001");  // 16 characters: not read
    EXPECT_EQ(ReadServerSettings().address, "127.0.0.1");
    SetValue("ARHPrinterQuality", 3);
    SetValue("ARHDisablePrintDialog", 5);
    SetValue("ARHUseFeedingStateTimeout", static_cast<DWORD>(-5));
    const ServerSettings settings = ReadServerSettings();
    EXPECT_EQ(settings.printerQuality, 1u);
    EXPECT_FALSE(settings.printDialog);
    EXPECT_TRUE(settings.idCardDialog);
    EXPECT_EQ(settings.useFeedingStateTimeoutMs, 0);
    EXPECT_FALSE(settings.allowRemotePeers);

    SetValue("ARHServerPort", port_);
    SetText("ARHServerAddress", "localhost");
    CRequestServer server(processor_, lock_);
    server.Start();
    EXPECT_FALSE(server.WaitListening(5000));
    EXPECT_FALSE(server.IsInitialized());
    EXPECT_FALSE(server.Stop(false));
}

TEST_F(RequestServerTest, HiddenWindowTakesTheScannerEvents) {
    StartServer();
    EXPECT_TRUE(server_->IsInitialized());
    EXPECT_EQ(&server_->Lock(), &lock_);
    HWND window = server_->HiddenWindow();
    ASSERT_TRUE(IsWindow(window));
    SendMessage(window, CRequestServer::kEventMessage, 2, 17);
    SendMessage(window, 0x8001, 9, 17);  // another message number: not an event
    server_->SetEventMessage(0x8001);
    SendMessage(window, 0x8001, 9, 18);
    {
        std::lock_guard<std::mutex> hold(processor_.mutex);
        EXPECT_EQ(processor_.events, (std::vector<std::pair<WPARAM, LPARAM>>{{2, 17}, {9, 18}}));
    }
    EXPECT_TRUE(server_->Stop(false));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(server_->IsInitialized());
    EXPECT_FALSE(server_->Stop(false));
    Client late(port_);
    EXPECT_FALSE(late.Connected());
}

TEST_F(RequestServerTest, RandomAndTruncatedMessagesAreAnsweredOrClosed) {
    StartServer();
    std::mt19937 random(20261219);
    const std::string valid = Request(1, std::string(300, 'p'));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int connections = 0;
    while (std::chrono::steady_clock::now() < until) {
        Client client(port_);
        if (!client.Connected()) continue;
        ++connections;
        std::string bytes;
        switch (random() % 4) {
            case 0:  // random bytes, sometimes with tags among them
                for (size_t n = random() % 3000; n > 0; --n) bytes += static_cast<char>(random());
                if (random() % 2) bytes.insert(random() % (bytes.size() + 1), "<//msg>");
                break;
            case 1: bytes = valid.substr(0, random() % valid.size()); break;  // truncated
            case 2:                                                           // a valid message with bytes changed
                bytes = valid.substr(0, valid.find("<//msg>") + 7);
                for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
                break;
            default: bytes = valid; break;
        }
        client.Send(bytes);
        client.EndSending();
        // Answered (maybe several times) or closed, well within the bound: never left hanging.
        bool closed = false;
        while (client.Reply(3000, &closed)) {
        }
        ASSERT_TRUE(closed) << "connection " << connections << " neither answered nor closed";
    }
    EXPECT_GT(connections, 20);
    std::optional<RequestMessage> reply;
    ASSERT_TRUE(ServedConnection(valid, &reply));
    EXPECT_EQ(reply->id, kReplyAccepted);
}
