// A management station's requests to our client library, asked with net-snmp's tools: a GET of
// a registered device's answer object goes to its engine's callback and is answered with the
// number of the engine's reply; everything else in the tree, another community, a device that
// is not registered or does not answer, a walk and a write get what SNMP says for them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "snmp/Snmp.h"
#include "Station.h"
#include "support/snmp/SnmpSettings.h"
#include "support/TestFolders.h"
#include "TrapReceiver.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kQn = 7;  // the engine type of "QnEngine"
constexpr uint32_t kSerial = 123456789;
const std::string kAnswer = kSdkBase + ".4.1.1.2.";

std::atomic<bool> g_answers{true};
std::atomic<int> g_requests{0};

// The engine's side: a request for the device is answered as its request thread answers it,
// with the record it came in as data group 2 and code 0xFFFFFF.
int Engine(void* notification) {
    const auto* n = static_cast<SnmpNotification*>(notification);
    CSnmp* snmp = CSnmp::GetInstance();
    if (n->kind == 1) {
        ++g_requests;
        if (g_answers) {
            SnmpData reply;
            std::memcpy(&reply, n->record, sizeof reply);
            reply.dataGroup = 2;
            reply.objectId = 0xFFFFFF;
            int32_t error = -1;
            snmp->SendDataToAgent(&reply, &error, "QnEngine");
        }
    }
    snmp->FreeData(notification);
    return 0;
}

class StationRequests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StationToolsPresent()) GTEST_SKIP() << "net-snmp's snmpget is not installed";
        g_answers = true;
        g_requests = 0;
        address_ = "udp:127.0.0.1:" + std::to_string(TrapReceiver::FreePort());
        SetSnmpSetting("RequestListener", address_);
        SetSnmpSetting("RequestTimeoutMs", DWORD{300});
        CSnmp& snmp = *CSnmp::GetInstance();
        snmp.SetLibraryPath(SORVEL_CLIENT_FOLDER "/");
        ASSERT_EQ(snmp.ServiceStartUp("QnEngine", kQn, &Engine), 1) << "requests are taken: the agent side runs";
        ASSERT_EQ(snmp.IsAgentAvailable(), 1);
        ASSERT_EQ(snmp.ConnectDeviceToAgent("QnEngine", kQn, kSerial), 1);
    }
    void TearDown() override {
        if (CSnmp* snmp = CSnmp::GetInstance()) snmp->ServiceShutDown("QnEngine", kQn);
        CSnmp::DestroyInstance();
    }
    std::string Ask(const std::string& tool, const std::string& version, const std::string& community,
                    const std::string& oids) {
        return AskStation(tool, "-v" + version + " -c " + community + " " + address_ + " " + oids);
    }

    TestFolders folders_;
    std::string address_;
};

TEST_F(StationRequests, ARegisteredDeviceIsAskedAndItsEnginesReplyAnswers) {
    const std::string oid = kAnswer + std::to_string(kSerial);
    // Each answer carries the number the reporting object gave the engine's reply.
    EXPECT_EQ(Ask("snmpget", "2c", "public", oid), oid + " = Gauge32: 1\n");
    EXPECT_EQ(Ask("snmpget", "1", "public", oid), oid + " = Gauge32: 2\n");
    EXPECT_EQ(g_requests, 2);
}

TEST_F(StationRequests, WhatIsNotADevicesAnswerGetsTheErrorsOfSnmp) {
    const std::string device = kAnswer + std::to_string(kSerial), stranger = kAnswer + "42";
    const struct {
        const char* what;
        const char* tool;
        const char* version;
        const char* community;
        std::string oids;
        std::string said;  // a part of the tool's output
        int asked;         // the requests the engine got
    } cases[] = {
        {"another community", "snmpget", "2c", "private", device, "Timeout: No Response", 0},
        {"another community, SNMPv1", "snmpget", "1", "private", device, "Timeout: No Response", 0},
        {"a device that is not registered", "snmpget", "2c", "public", stranger,
         stranger + " = No Such Instance currently exists at this OID", 0},
        {"a device that is not registered, SNMPv1", "snmpget", "1", "public", stranger, "(noSuchName)", 0},
        {"another object of the tree", "snmpget", "2c", "public", kSdkBase + ".1.1.0",
         "No Such Object available on this agent at this OID", 0},
        {"the answer column itself", "snmpget", "2c", "public", kAnswer + "0",
         "No Such Object available on this agent at this OID", 0},
        {"a walk", "snmpgetnext", "2c", "public", kSdkBase, "No more variables left in this MIB View", 0},
        {"a walk, SNMPv1", "snmpgetnext", "1", "public", kSdkBase, "(noSuchName)", 0},
        {"a write", "snmpset", "2c", "public", device + " u 5", "notWritable", 0},
        {"a write, SNMPv1", "snmpset", "1", "public", device + " u 5", "(noSuchName)", 0},
        {"a device among others", "snmpget", "2c", "public", stranger + " " + device, device + " = Gauge32: 1", 1},
    };
    for (const auto& c : cases) {
        g_requests = 0;
        const std::string said = Ask(c.tool, c.version, c.community, c.oids);
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(g_requests, c.asked) << c.what;
    }
}

TEST_F(StationRequests, ADeviceWhoseEngineDoesNotAnswerInTimeGivesAGeneralError) {
    g_answers = false;
    const std::string said = Ask("snmpget", "2c", "public", kAnswer + std::to_string(kSerial));
    EXPECT_NE(said.find("(genError)"), std::string::npos) << said;
    EXPECT_EQ(g_requests, 1);
}

}  // namespace
}  // namespace sorvel::test
