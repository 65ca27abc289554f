// The API library's own SNMP reports, read back from a stand-in for the agent's client
// library. The API looks for the client beside itself only, so the test loads a copy of the
// API library from a folder that holds the stand-in too.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "FakeEngines.h"
#include "common/SnmpData.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "support/settings/SettingsTestSupport.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;

struct Record {
    SnmpData data;
    bool queued;
    std::string Text(uint32_t item) {
        const uint8_t* at = data.GetItemAddress(item);
        return at ? std::string(reinterpret_cast<const char*>(at), data.itemSizes[item]) : std::string();
    }
    int32_t Number(uint32_t item) {
        int32_t value = 0;
        if (const uint8_t* at = data.GetItemAddress(item)) std::memcpy(&value, at, sizeof value);
        return value;
    }
};

class SnmpReporting : public ::testing::Test {
protected:
    SnmpReporting() {
        std::filesystem::create_directories(folder_);
        // The API library's own file (not its link) and the client stand-in, side by side.
        api_ = folder_ + "/libSorvelAPI.so";
        std::filesystem::copy_file(std::filesystem::canonical(SORVEL_API_LIBRARY), api_);
        std::filesystem::copy_file(SORVEL_SNMP_CLIENT, folder_ + "/libCorvanSNMPclient.so");
        WriteMachineHive(folders_,
                         {{"Software\\Corvan\\SorvelAPI", {{"EngineFolder", SORVEL_FAKE_ENGINES "/complete"}}}});
        FakeEngines::Instance().SetSerials(6, {"QA"});
        // Held by the test as well, the stand-in keeps its records when the API lets it go.
        client_ = LoadLibrary((folder_ + "/libCorvanSNMPclient.so").c_str());
        module_ = LoadLibrary(api_.c_str());
    }
    ~SnmpReporting() override {
        if (module_) Export<int (*)()>("_Z11SrApiUnloadv")();
        if (client_) FreeLibrary(client_);
    }

    template <typename Fn>
    Fn Export(const char* name) {
        return reinterpret_cast<Fn>(GetProcAddress(module_, name));
    }
    std::vector<Record> Records() {
        std::vector<Record> records;
        auto count = reinterpret_cast<size_t (*)()>(GetProcAddress(client_, "FakeRecordCount"));
        auto read = reinterpret_cast<int (*)(size_t, SnmpData*)>(GetProcAddress(client_, "FakeRecord"));
        for (size_t i = 0; count && read && i < count(); ++i) {
            Record r{};
            r.queued = read(i, &r.data) == 1;
            records.push_back(r);
        }
        return records;
    }
    // Looked at every quarter of a second of virtual time: the dashboard's waits are seconds.
    static bool Eventually(const std::function<bool()>& ready, DWORD limitMs) {
        const uint64_t deadline = platform::DeadlineAfter(limitMs);
        while (!ready()) {
            if (platform::GetClock().NowMs() >= deadline) return false;
            Sleep(250);
        }
        return true;
    }
    static std::vector<uint32_t> Oids(std::vector<Record>& records, size_t from = 0) {
        std::vector<uint32_t> oids;
        for (size_t i = from; i < records.size(); ++i) oids.push_back(records[i].data.objectId);
        return oids;
    }

    TestFolders folders_;
    platform::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    platform::ScopedParticipant participant_{clock_};
    std::string folder_ = folders_.Root() + "/sdk";
    std::string api_;
    HMODULE client_ = nullptr;
    HMODULE module_ = nullptr;
};

TEST_F(SnmpReporting, LoadingSendsTheKeepAliveAndTheLibraryTable) {
    ASSERT_NE(module_, nullptr) << platform::LastLoadError();
    ASSERT_EQ(Export<int (*)()>("_Z9SrApiLoadv")(), 1);
    auto records = Records();
    ASSERT_THAT(Oids(records), ElementsAre(0x2A0A2u, 0x1A1A1A02u, 0x1A1A1A03u, 0x1A1A1A04u, 0x1A1A1A05u));
    Record& alive = records[0];
    EXPECT_TRUE(alive.queued);
    EXPECT_EQ(alive.data.entity, 0u);
    EXPECT_EQ(alive.data.dataGroup, 1u);
    ASSERT_EQ(alive.data.itemCount, 6u);
    EXPECT_EQ(alive.Text(1), "SorvelAPI");
    EXPECT_EQ(alive.Text(2), "Sorvel API Ver. " SORVEL_PROJECT_VERSION);
    EXPECT_EQ(alive.Text(3), api_);
    EXPECT_EQ(alive.Number(4), 1);
    EXPECT_EQ(alive.Number(5), 10000);
    // The table's columns are sent one by one, texts in fields of fixed size.
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_FALSE(records[i].queued) << i;
        EXPECT_EQ(records[i].data.dataGroup, 0u) << i;
        EXPECT_EQ(records[i].data.itemCount, 1u) << i;
    }
    EXPECT_EQ(records[1].data.itemSizes[0], 63u);
    EXPECT_EQ(records[1].Text(0).substr(0, 10), std::string("SorvelAPI\0", 10));
    EXPECT_EQ(records[3].data.itemSizes[0], 254u);
    EXPECT_EQ(records[4].Number(0), 1);
    // The records carry their sequence numbers in order.
    for (size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].data.sequence, records[i - 1].data.sequence + 1);
}

TEST_F(SnmpReporting, LockUnlockAndRemoteDisconnectReportTheLibrarysState) {
    ASSERT_NE(module_, nullptr) << platform::LastLoadError();
    ASSERT_EQ(Export<int (*)()>("_Z9SrApiLoadv")(), 1);
    const size_t atLoad = Records().size();
    const std::string corvan = folders_.Data() + "/Corvan/";
    auto reportsSince = [&](size_t from) {
        auto records = Records();
        std::vector<std::pair<uint32_t, int32_t>> reports;
        for (size_t i = from; i < records.size(); ++i) {
            // The state: item 2 of the state-change trap, item 0 of the table's state column.
            const uint32_t oid = records[i].data.objectId;
            reports.emplace_back(oid, oid == 0x2A0A6u      ? records[i].Number(2)
                                      : oid == 0x1A1A1A05u ? records[i].Number(0)
                                                           : 0);
        }
        return reports;
    };
    using Reports = std::vector<std::pair<uint32_t, int32_t>>;
    ASSERT_TRUE(WriteFile(corvan + "LKD.DATA", ""));
    ASSERT_TRUE(Eventually([&] { return Records().size() >= atLoad + 3; }, 7000));
    EXPECT_EQ(reportsSince(atLoad), (Reports{{0x2A0A6u, 3}, {0x1A1A1A02u, 0}, {0x1A1A1A05u, 3}}));
    std::filesystem::remove(corvan + "LKD.DATA");
    ASSERT_TRUE(Eventually([&] { return Records().size() >= atLoad + 6; }, 7000));
    EXPECT_EQ(reportsSince(atLoad + 3), (Reports{{0x2A0A6u, 1}, {0x1A1A1A02u, 0}, {0x1A1A1A05u, 1}}));
    ASSERT_TRUE(WriteFile(corvan + "REMD.DATA", ""));
    ASSERT_TRUE(Eventually([&] { return !std::filesystem::exists(corvan + "REMD.DATA"); }, 9000));
    // The reports come before the devices go; the client library is let go afterwards.
    EXPECT_EQ(reportsSince(atLoad + 6), (Reports{{0x2A0A6u, 0}, {0x1A1A1A02u, 0}, {0x1A1A1A05u, 0}}));
}

}  // namespace
}  // namespace sorvel::test
