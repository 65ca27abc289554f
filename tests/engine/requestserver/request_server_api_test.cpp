// The request server of the real engine, loaded by the real API library, on a simulated Quirn
// scanner, driven by a loopback client as another program drives it: three one-bit pages
// queued while the host has the scanner on line print oldest first on three sheets, with the
// dialog answered by script, each sheet's printer data decoding to its page's band, and the
// host's parameters, extended parameters and event window as they were. The wire-level bytes
// of the replies are pinned.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/requestserver/OneBitPage.h"
#include "engine/requestserver/RequestClient.h"
#include "engine/requestserver/ScriptedPrompts.h"
#include "platform/registry.h"
#include "requestserver/DialogPrompt.h"
#include "requestserver/RequestMessage.h"
#include "requestserver/ServerSettings.h"
#include "sim/DocumentDeck.h"
#include "sim/PrinterModel.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

using requestserver::RequestMessage;

constexpr uint32_t kSerial = 123456789;
constexpr int32_t kWidth = 1700, kHeight = 400;
constexpr int kPrintAll = 1004;

void SetServerValue(const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, requestserver::kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// A page with ink in its second band: a bar whose height tells the pages apart.
std::string Page(int bars) {
    std::string page = requestserver::test::OneBitPage(kWidth, kHeight);
    for (int row = 100; row < 100 + 10 * bars; ++row)
        for (size_t byte = 2; byte < 8; ++byte) requestserver::test::RowByte(page, kWidth, kHeight, row, byte) = 0;
    return page;
}

class RequestServerApi : public ScannerHost {
protected:
    void SetUp() override {
        ScannerHost::SetUp();
        if (IsSkipped()) return;
        port_ = requestserver::test::FreePort();
        SetServerValue("ARHServerPort", port_);
    }
    void TearDown() override {
        if (device_.Id()) ShutDown(device_.Id());
    }
    // The replies to `requests`, sent one after the other on one connection by a thread that
    // takes no part in virtual time; waits (in virtual time) until it has them all.
    std::vector<std::string> Exchange(const std::vector<std::string>& requests) {
        std::vector<std::string> replies;
        std::atomic<bool> done{false};
        std::thread client([&] {
            requestserver::test::Client connection(port_);
            for (const std::string& request : requests) {
                if (!connection.Connected() || !connection.Send(request)) break;
                std::string raw;
                if (!connection.RawReply(&raw, 120000)) break;
                replies.push_back(raw);
            }
            done = true;
        });
        EXPECT_TRUE(Eventually([&] { return done.load(); }, 600000));
        client.join();
        return replies;
    }
    // Extended parameters 0, 6 and 20 of the host's scanner.
    std::vector<int32_t> Extended() {
        std::vector<int32_t> values;
        for (uint32_t number : {0u, 6u, 20u}) {
            int32_t value = -1;
            uint32_t type = 0, size = sizeof value;
            EXPECT_EQ(GetExtendedParameter(device_.Id(), number, &type, &value, &size), 1);
            values.push_back(value);
        }
        return values;
    }
    std::vector<sim::ReceivedJob> Jobs() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::ScannerState& s) { return s.printer.Jobs(); });
    }

    uint16_t port_ = 0;
    Device device_;
    requestserver::test::ScriptedPrompts prompts_;
};

// What a reply must be byte for byte: the length header of one block, the body, zeros up to
// 51200 bytes.
std::string Wire(const std::string& body) {
    std::string wire = "<#len>0000051200<//len>" + body;
    wire.resize(51200, '\0');
    return wire;
}

}  // namespace

TEST_F(RequestServerApi, ThreePagesPrintOldestFirstAndTheHostGetsItsScannerBack) {
    prompts_.answers["Driver printer request"] = {requestserver::EncodeAnswer(kPrintAll)};
    Plug(kSerial, "blank\nblank\nblank\n");
    ListDevices(1);
    ASSERT_TRUE(Start(device_, kSerial)) << "API error " << TakeApiError();
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    _DeviceParameters host{};
    ASSERT_EQ(GetDeviceParameters(device_.Id(), &host), 1);
    host.FeedingMode = 0;
    host.MicrEnable = 0;
    ASSERT_EQ(SetDeviceParameters(device_.Id(), host), 1);
    _DeviceParameters before{};
    ASSERT_EQ(GetDeviceParameters(device_.Id(), &before), 1);
    const std::vector<int32_t> extendedBefore = Extended();
    ASSERT_EQ(OnLine(device_.Id()), 1);
    const size_t hostEvents = device_.Events().Events().size();

    std::vector<std::string> requests;
    for (int32_t job = 1; job <= 3; ++job)
        requests.push_back(*requestserver::WriteMessage(1, {"jobid"}, {job}, Page(job)));
    const std::vector<std::string> replies = Exchange(requests);
    ASSERT_EQ(replies.size(), 3u);
    // "Printer page correctly received" in base64.
    for (const std::string& reply : replies)
        EXPECT_EQ(reply,
                  Wire("<#msg><#id>254<//id><#data>UHJpbnRlciBwYWdlIGNvcnJlY3RseSByZWNlaXZlZA==<//data><//msg>"));

    ASSERT_TRUE(Eventually([&] { return Logged("ARH - SERVING REQUEST -> RESTORING WINDOWS MESSAGING") > 0; }, 600000));
    const std::vector<sim::ReceivedJob> jobs = Jobs();
    std::vector<const sim::ReceivedJob*> printed;
    for (const sim::ReceivedJob& job : jobs)
        if (job.printed) printed.push_back(&job);
    ASSERT_EQ(printed.size(), 3u);
    for (size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE("sheet " + std::to_string(i + 1));
        const sim::DotImage dots = sim::DecodeHP51645(printed[i]->data, false);
        EXPECT_GT(dots.Count(), 0u);
        // The page's bar: 10 rows per job number, the oldest page on the first sheet.
        int inked = 0;
        for (int y = 0; y < dots.height; ++y) {
            bool any = false;
            for (int x = 0; x < dots.width && !any; ++x) any = dots.Dot(x, y);
            inked += any;
        }
        EXPECT_EQ(inked, 10 * static_cast<int>(i + 1));
    }

    // The host's scanner as it was: on line, its records, its extended parameter, its window.
    EXPECT_EQ(State(device_.Id()), DeviceStateOnLine);
    ASSERT_EQ(ChangeParameters(device_.Id()), 1);
    _DeviceParameters after{};
    ASSERT_EQ(GetDeviceParameters(device_.Id(), &after), 1);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(Extended(), extendedBefore);
    ASSERT_EQ(OnLine(device_.Id()), 1);
    EXPECT_EQ(device_.Events().Events().size(), hostEvents) << "the job's events reached the host";
    // A cheque of the host's own reaches the host's window again.
    std::string error;
    std::optional<sim::DocumentDeck> cheque = sim::DocumentDeck::Parse("cheque plain\n", kSerial, &error);
    ASSERT_TRUE(cheque) << error;
    sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
        [&](sim::ScannerState& s) { sim::LoadFeeders(std::move(*cheque), s.deck, s.cards); });
    ASSERT_TRUE(WaitFor([&] {
        int empty = 1;
        return IsFeederEmpty(device_.Id(), 0u, &empty) == 1 && !empty;
    }));
    ASSERT_EQ(StartFeeding(device_.Id()), 1) << TakeApiError();
    EXPECT_TRUE(device_.WaitForCompleted(1));
}

}  // namespace sorvel::test
