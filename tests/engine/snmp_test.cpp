// The SNMP reporting object with and without the agent's client library: the binding, the
// engine's registration, and the traps the engine sends, record by record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/module.h"
#include "settings/SettingsTestSupport.h"
#include "snmp/Snmp.h"

namespace sorvel::test {
namespace {

// Takes the CSnmp singleton through startup, sending and shutdown, and checks the return values,
// the log and the records handed over. With a client library, the fixture opens that library as
// well, so its exports can show what CSnmp passed to it. Records are fetched by their index in
// sending order and their items by position. A library folder has to be set before ServiceStartUp,
// and the singleton is destroyed after each test so that the next one starts anew. The callback
// here only fills the registration's parameter.
int Incoming(void*) { return 0; }

class SnmpTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so CSnmp goes while the log capture and the folders
    // still exist. Without it, the folder and start state of one test would carry over into the
    // next.
    ~SnmpTest() override { CSnmp::DestroyInstance(); }

    // Starts reporting with the client library of the tests' folder.
    CSnmp& StartWithClient() {
        CSnmp& snmp = *CSnmp::GetInstance();
        snmp.SetLibraryPath(SORVEL_FAKES "/");
        EXPECT_EQ(snmp.ServiceStartUp("QnEngine", CSnmp::kQuirnEngineType, &Incoming), 1);
        // The test's own handle, taken after CSnmp has loaded the library. The record exports must
        // come from that same loaded library, or they would not show what CSnmp sent.
        client_ = platform::LoadLibraryFromFolder(SORVEL_FAKES, CSnmp::kClientLibrary);
        return snmp;
    }
    // Calls straight through client_, so a test has to assert that the handle is not null first.
    size_t Records() { return reinterpret_cast<size_t (*)()>(GetProcAddress(client_, "FakeRecordCount"))(); }
    // The record `index` the client was handed; `queued` tells how.
    SnmpData Record(size_t index, bool* queued = nullptr) {
        SnmpData record{};
        const int how = reinterpret_cast<int (*)(size_t, SnmpData*)>(GetProcAddress(client_, "FakeRecord"))(index, &record);
        if (queued) *queued = how == 1;
        return record;
    }
    // The length comes from the item's size, not from a terminator: "Invalid Device ID 33" matches
    // only when the item is exactly 20 bytes, with no closing zero counted.
    static std::string Text(SnmpData& record, uint32_t item) {
        return std::string(reinterpret_cast<const char*>(record.GetItemAddress(item)), record.itemSizes[item]);
    }
    static int32_t Number(SnmpData& record, uint32_t item) {
        // Copied rather than dereferenced, because an item's address need not be aligned for an
        // int32_t.
        int32_t value;
        std::memcpy(&value, record.GetItemAddress(item), 4);
        return value;
    }

    TestFolders folders_;
    LogCapture log_;
    HMODULE client_ = nullptr;
};

TEST_F(SnmpTest, WithoutItsClientLibraryReportingDoesNotRunAndEveryTrapAnswersZero) {
    CSnmp& snmp = *CSnmp::GetInstance();
    // This folder exists but holds no client library, so loading ends with 2, the system's code
    // for a file not found.
    snmp.SetLibraryPath((folders_.Root() + "/").c_str());
    EXPECT_EQ(snmp.ServiceStartUp("QnEngine", CSnmp::kQuirnEngineType, &Incoming), 0);
    EXPECT_TRUE(log_.Has("WARN", "--CSnmp::ServiceStartUp, SNMP client library loading failed (Err = 2)"));
    EXPECT_FALSE(snmp.IsClientLoaded());
    int32_t error = 0;
    EXPECT_EQ(snmp.SnmpSendAppErrorTrap(6, "Invalid Device ID 0", &error), 0);
    EXPECT_EQ(snmp.SnmpSendSwErrorTrap(123, CSnmp::kQuirnEngineType, 8, "EndPollingThread failed", &error), 0);
    EXPECT_EQ(snmp.SnmpSendUsbDriverErrorTrap(123, CSnmp::kQuirnEngineType, "call", 2, "call", &error), 0);
    EXPECT_EQ(snmp.OcrIqaEngineLoad(), 0);
    // Shutdown answers 1 even though the startup failed, so a caller need not remember how its
    // startup ended.
    EXPECT_EQ(snmp.ServiceShutDown("QnEngine", CSnmp::kQuirnEngineType), 1);
}

TEST_F(SnmpTest, AClientOnlyEverLoadsFromTheGivenFolder) {
    CSnmp& snmp = *CSnmp::GetInstance();
    EXPECT_EQ(snmp.ServiceStartUp("QnEngine", CSnmp::kQuirnEngineType, &Incoming), 0) << "no folder, no search order";
    // A bare file name has no folder part, so nothing is kept and startup fails just as it did
    // with no path set.
    snmp.SetLibraryPath("libCorvanSNMPclient.so");
    EXPECT_EQ(snmp.LibraryFolder(), "");
    EXPECT_EQ(snmp.ServiceStartUp("QnEngine", CSnmp::kQuirnEngineType, &Incoming), 0);
}

TEST_F(SnmpTest, WithItsClientTheEngineRegistersAndTheTrapsCarryTheirItems) {
    CSnmp& snmp = StartWithClient();
    ASSERT_NE(client_, nullptr);
    EXPECT_TRUE(snmp.IsStarted());
    EXPECT_EQ(reinterpret_cast<unsigned (*)()>(GetProcAddress(client_, "FakeRegisteredEngine"))(), 7u);
    EXPECT_EQ(snmp.SummaryPeriod(), 60u);
    EXPECT_EQ(snmp.SamplingInterval(), 0u);
    // A configuration parameter that fails to load is logged as an error but does not stop the
    // startup, which has already answered 1.
    EXPECT_TRUE(log_.Has("ERROR", "--CSnmp::ServiceStartUp, Failed to load config param(2)"));

    int32_t error = -1;
    EXPECT_EQ(snmp.SnmpSendAppErrorTrap(6, "Invalid Device ID 33", &error), 1);
    EXPECT_EQ(snmp.SnmpSendSwErrorTrap(123456789, CSnmp::kQuirnEngineType, 8, "EndBridgeThread failed", &error), 1);
    snmp.SnmpSendUsbDriverErrorTrap(123456789, "ReadE2Prom(0x10,16)", 2, "ReadE2Prom(0x10,16)");
    // A null error pointer makes the call answer 0 and hand over nothing, hence three records
    // after four calls.
    EXPECT_EQ(snmp.SnmpSendAppErrorTrap(6, "no cell", nullptr), 0);
    ASSERT_EQ(Records(), 3u);

    bool queued = false;
    SnmpData app = Record(0, &queued);
    EXPECT_TRUE(queued);
    EXPECT_EQ(app.sequence, 1u);
    EXPECT_EQ(app.entity, 0u);
    EXPECT_EQ(app.instance, CSnmp::GetMacAddressId());
    EXPECT_EQ(app.dataGroup, 1u);
    EXPECT_EQ(app.objectId, 0x2A0B4u);
    ASSERT_EQ(app.itemCount, 4u);
    EXPECT_EQ(Number(app, 1), 6);
    EXPECT_EQ(Text(app, 2), "Invalid Device ID 33");
    EXPECT_EQ(Number(app, 3), 10000);

    SnmpData software = Record(1);
    // One sequence runs through all kinds of trap: the application error took 1, this one takes 2.
    EXPECT_EQ(software.sequence, 2u);
    EXPECT_EQ(software.entity, 1u);
    EXPECT_EQ(software.instance, 123456789u);
    EXPECT_EQ(software.objectId, 0x2A0B6u);
    ASSERT_EQ(software.itemCount, 3u);
    EXPECT_EQ(Number(software, 0), 123456789);
    EXPECT_EQ(Number(software, 1), 8);
    EXPECT_EQ(Text(software, 2), "EndBridgeThread failed");

    SnmpData usb = Record(2);
    EXPECT_EQ(usb.objectId, 0x2A0B7u);
    ASSERT_EQ(usb.itemCount, 5u);
    EXPECT_EQ(Number(usb, 1), 2);
    EXPECT_EQ(Text(usb, 3), "ReadE2Prom(0x10,16)");
    EXPECT_EQ(Text(usb, 4), "ReadE2Prom(0x10,16)");

    EXPECT_EQ(snmp.ServiceShutDown("QnEngine", CSnmp::kQuirnEngineType), 1);
    EXPECT_FALSE(snmp.IsClientLoaded());
    // CSnmp gave up its own handle in ServiceShutDown; this releases the one the fixture took.
    FreeLibrary(client_);
}

}  // namespace
}  // namespace sorvel::test
