// The records of the reporting object as a trap receiver gets them from our client library:
// traps and acknowledged informs with their header and items, their texts as text to a receiver
// that reads the SDK's MIB, a receiver that does not answer, and its return.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>

#include "support/snmp/FakeSnmpDevice.h"
#include "snmp/Snmp.h"
#include "support/snmp/SnmpSettings.h"
#include "TrapReceiver.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"
#include "support/WaitFor.h"

namespace sorvel::test {
namespace {

const std::string kBase = ".1.3.6.1.4.1.8072.9999.9999.7191";
constexpr uint32_t kQn = 7;  // the engine type of "QnEngine"

std::mutex g_incomingMutex;
std::vector<std::pair<uint32_t, int32_t>> g_incoming;  // instance, kind

int Incoming(void* notification) {
    const auto* n = static_cast<SnmpNotification*>(notification);
    {
        std::lock_guard<std::mutex> lock(g_incomingMutex);
        g_incoming.push_back({n->record->instance, n->kind});
    }
    CSnmp::GetInstance()->FreeData(notification);
    return 0;
}

std::string Find(const ReceivedNotification& n, const std::string& oid) {
    for (const ReceivedBinding& b : n.bindings)
        if (b.oid == oid) return b.value;
    return "<missing " + oid + ">";
}

class TrapReceiverTest : public ::testing::Test {
protected:
    ~TrapReceiverTest() override { CSnmp::DestroyInstance(); }
    CSnmp& Start() {
        CSnmp& snmp = *CSnmp::GetInstance();
        snmp.SetLibraryPath(SORVEL_CLIENT_FOLDER "/");
        snmp.ServiceStartUp("QnEngine", kQn, &Incoming);
        return snmp;
    }

    TestFolders folders_;
    LogCapture log_;
    FakeSnmpDevice device_;
    int32_t error_ = -1;
};

TEST_F(TrapReceiverTest, RecordsArriveAsNotificationsWithTheirHeaderAndItems) {
    TrapReceiver receiver(folders_.Root());
    ASSERT_TRUE(receiver.Started());
    SetSnmpSetting("TrapReceivers", receiver.Address());
    CSnmp& snmp = Start();
    ASSERT_TRUE(snmp.IsStarted());
    EXPECT_EQ(snmp.IsAgentAvailable(), 1);
    EXPECT_EQ(snmp.SnmpSendAppErrorTrap(6, "Invalid Device ID 33", &error_), 1);
    device_.states = {4, 1};
    EXPECT_EQ(snmp.SnmpSendDeviceStateChangeTrap(&device_, kQn, &error_, 1), 1) << "the receiver acknowledged it";
    EXPECT_EQ(error_, 0);
    snmp.ServiceShutDown("QnEngine", kQn);

    const std::vector<ReceivedNotification> got = receiver.Notifications();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].trapOid, kBase + ".0.172212");
    EXPECT_EQ(Find(got[0], kBase + ".1.1.0"), "1") << "sequence number";
    EXPECT_EQ(Find(got[0], kBase + ".1.2.0"), "0") << "library entity";
    EXPECT_EQ(Find(got[0], kBase + ".1.5.0"), "172212");
    EXPECT_EQ(Find(got[0], kBase + ".2.172212.2"), "6");
    EXPECT_EQ(Find(got[0], kBase + ".2.172212.3"), "Invalid Device ID 33");
    EXPECT_EQ(Find(got[0], kBase + ".2.172212.4"), "10000");
    EXPECT_EQ(got[1].trapOid, kBase + ".0.172199");
    EXPECT_EQ(Find(got[1], kBase + ".1.3.0"), "123456789");
    EXPECT_EQ(Find(got[1], kBase + ".2.172199.2"), "4");
    EXPECT_EQ(got[2].trapOid, kBase + ".0.1") << "MIB data";
    EXPECT_EQ(Find(got[2], kBase + ".1.1.0"), "3");
    EXPECT_EQ(Find(got[2], kBase + ".2.708450817.1"), "4") << "the device status entry 0x2A3A1A01";
}

TEST_F(TrapReceiverTest, AReceiverThatReadsTheMibPrintsTheTextsAsText) {
    TrapReceiver receiver(folders_.Root(), 0, SORVEL_MIB_PATH);
    ASSERT_TRUE(receiver.Started());
    SetSnmpSetting("TrapReceivers", receiver.Address());
    CSnmp& snmp = Start();
    EXPECT_EQ(snmp.SnmpSendAppErrorTrap(6, "Invalid Device ID 33", &error_), 1);
    // A fixed-size text: the vendor entry of the device table, zeros after its text.
    SnmpData record;
    std::memset(&record, 0, sizeof record);
    record.entity = 1;
    record.instance = 123456789;
    record.objectId = 0x2A2A1A02;
    record.itemCount = 1;
    record.SetItemText(0, "Corvan", 14);
    EXPECT_EQ(snmp.SendDataToAgent(&record, &error_, "QnEngine"), 1);
    snmp.ServiceShutDown("QnEngine", kQn);
    const std::vector<ReceivedNotification> got = receiver.Notifications();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& [n, oid, text] : {std::tuple{0, kBase + ".2.172212.3", "Invalid Device ID 33"},
                                       std::tuple{1, kBase + ".2.707402242.1", "Corvan"}}) {
        SCOPED_TRACE(oid);
        const auto binding = std::find_if(got[n].bindings.begin(), got[n].bindings.end(),
                                          [&](const ReceivedBinding& b) { return b.oid == oid; });
        ASSERT_NE(binding, got[n].bindings.end());
        EXPECT_EQ(binding->type, "STRING");
        EXPECT_EQ(binding->value, text);
    }
}

TEST_F(TrapReceiverTest, AReceiverThatDoesNotAnswerHoldsTheCallerOnlyForItsTimeOutAndIsAskedAgain) {
    const uint16_t port = TrapReceiver::FreePort();
    SetSnmpSetting("TrapReceivers", "udp:127.0.0.1:" + std::to_string(port));
    SetSnmpSetting("InformTimeoutMs", 100);
    SetSnmpSetting("InformRetries", 0);
    SetSnmpSetting("ProbeIntervalMs", 50);
    {
        std::lock_guard<std::mutex> lock(g_incomingMutex);
        g_incoming.clear();
    }
    CSnmp& snmp = Start();
    ASSERT_EQ(snmp.ConnectDeviceToAgent("QnEngine", kQn, FakeSnmpDevice::kSerial), 1);
    SnmpData record;
    std::memset(&record, 0, sizeof record);
    record.entity = 1;
    record.objectId = 0x2A3A1A01;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(snmp.SendDataToAgent(&record, &error_, "QnEngine"), 0) << "nobody listens yet";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(error_, 4) << "not answered";
    // The sender thread marks the receiver as not answering once its own wait has run out; on
    // a loaded machine that thread (setting up net-snmp first) can end after the caller's wait.
    EXPECT_TRUE(WaitFor([&] { return snmp.IsAgentAvailable() == 0; }));
    error_ = -1;
    EXPECT_EQ(snmp.SendDataToAgent(&record, &error_, "QnEngine"), 0) << "refused at once while nobody answers";
    EXPECT_EQ(error_, 4);
    EXPECT_EQ(snmp.SnmpSendJamTrap(&device_, kQn, 1, &error_), 1) << "queued records are still taken";

    // The receiver comes: the next probe finds it, and the registered device hears of it.
    TrapReceiver receiver(folders_.Root(), port);
    ASSERT_TRUE(receiver.Started());
    const auto heard = [] {
        std::lock_guard<std::mutex> lock(g_incomingMutex);
        return g_incoming;
    };
    for (int i = 0; i < 500 && heard().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(heard(), (std::vector<std::pair<uint32_t, int32_t>>{{FakeSnmpDevice::kSerial, 0}}));
    EXPECT_EQ(snmp.IsAgentAvailable(), 1);
    snmp.ServiceShutDown("QnEngine", kQn);
    // The probe found it. The jam trap went out unacknowledged whenever the sender thread came
    // to it: before or after the receiver started.
    const std::vector<ReceivedNotification> got = receiver.Notifications();
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const ReceivedNotification& n) {
        return n.trapOid == kBase + ".0.3";
    })) << "the probe";
}

}  // namespace
}  // namespace sorvel::test
