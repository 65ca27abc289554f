// The SNMP reporting object with and without the agent's client library: the binding, the
// traps and their items, the suppressed state changes, the counters and their summary, the
// device report and its tables, record by record as the client library receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "quirn/device/SorterDevice.h"
#include "common/OmnelUtils.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "support/settings/SettingsTestSupport.h"
#include "support/WaitFor.h"
#include "support/snmp/FakeSnmpDevice.h"
#include "snmp/Snmp.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = FakeSnmpDevice::kSerial;
constexpr uint32_t kQn = 7;  // the engine type of "QnEngine"

// The engine's incoming-data callback routes a notification to its device's request queue;
// here the one device of the test takes every notification.
CSorterDevice* g_requestDevice = nullptr;
int Incoming(void* notification) {
    // Once queued, the notification is the request thread's: nothing of it is read after.
    const bool reconnection = static_cast<SnmpNotification*>(notification)->kind == 0;
    if (g_requestDevice)
        g_requestDevice->SnmpRequestQueue().Put(reconnection ? 3 : 4, 0, reconnection ? nullptr : notification);
    if (!g_requestDevice || reconnection) CSnmp::GetInstance()->FreeData(notification);
    return 0;
}

// One expected item: a signed or unsigned number, a text, or any value of a type.
struct Item {
    int type;
    uint32_t number = 0;
    std::string text;
    bool any = false;
};
Item U(uint32_t v) { return {SnmpData::kUnsigned, v, {}}; }
Item I(int32_t v) { return {SnmpData::kSigned, static_cast<uint32_t>(v), {}}; }
Item T(std::string t) { return {SnmpData::kText, 0, std::move(t)}; }
Item AnyText() { return {SnmpData::kText, 0, {}, true}; }

class SnmpTest : public ::testing::Test {
protected:
    ~SnmpTest() override { CSnmp::DestroyInstance(); }

    // Starts reporting with the client library of the tests' folder.
    CSnmp& StartWithClient() {
        client_ = platform::LoadLibraryFromFolder(SORVEL_FAKES, CSnmp::kClientLibrary);
        Call<void (*)()>("FakeReset")();
        CSnmp& snmp = *CSnmp::GetInstance();
        snmp.SetLibraryPath(SORVEL_FAKES "/");
        EXPECT_EQ(snmp.ServiceStartUp("QnEngine", kQn, &Incoming), 1);
        return snmp;
    }
    template <typename Fn>
    Fn Call(const char* name) {
        return reinterpret_cast<Fn>(GetProcAddress(client_, name));
    }
    size_t Records() { return Call<size_t (*)()>("FakeRecordCount")(); }
    // The record `index` the client was handed; `queued` tells how.
    SnmpData Record(size_t index, bool* queued = nullptr) {
        SnmpData record{};
        const int how = Call<int (*)(size_t, SnmpData*)>("FakeRecord")(index, &record);
        if (queued) *queued = how == 1;
        return record;
    }
    std::vector<SnmpData> RecordsFrom(size_t first) {
        std::vector<SnmpData> out;
        for (size_t i = first; i < Records(); ++i) out.push_back(Record(i));
        return out;
    }
    static void ExpectItems(SnmpData& record, const std::vector<Item>& items, const std::string& what) {
        ASSERT_EQ(record.itemCount, items.size()) << what;
        for (uint32_t n = 0; n < items.size(); ++n) {
            const uint8_t* at = record.GetItemAddress(n);
            ASSERT_NE(at, nullptr) << what << " item " << n;
            EXPECT_EQ(record.itemTypes[n], items[n].type) << what << " item " << n;
            if (items[n].type == SnmpData::kText) {
                const std::string text(reinterpret_cast<const char*>(at), record.itemSizes[n]);
                if (!items[n].any) {
                    EXPECT_EQ(text, items[n].text) << what << " item " << n;
                }
            } else {
                ASSERT_EQ(record.itemSizes[n], 4u) << what << " item " << n;
                uint32_t value;
                std::memcpy(&value, at, 4);
                EXPECT_EQ(value, items[n].number) << what << " item " << n;
            }
        }
    }

    TestFolders folders_;
    LogCapture log_;
    HMODULE client_ = nullptr;
    FakeSnmpDevice device_;
    int32_t error_ = -1;
};

TEST_F(SnmpTest, WithoutItsClientLibraryReportingDoesNotRunAndEveryTrapAnswersZero) {
    CSnmp& snmp = *CSnmp::GetInstance();
    snmp.SetLibraryPath((folders_.Root() + "/").c_str());
    EXPECT_EQ(snmp.ServiceStartUp("QnEngine", kQn, &Incoming), 0);
    EXPECT_TRUE(log_.Has("WARN", "--CSnmp::ServiceStartUp, SNMP client library loading failed (Err = 2)"));
    EXPECT_FALSE(snmp.IsClientLoaded());
    EXPECT_EQ(snmp.SnmpSendAppErrorTrap(6, "Invalid Device ID 0", &error_), 0);
    EXPECT_EQ(snmp.SnmpSendSwErrorTrap(&device_, kQn, 8, "EndPollingThread failed", &error_), 0);
    EXPECT_EQ(snmp.SnmpSendUsbDriverErrorTrap(&device_, kQn, "call", 2, "call", &error_), 0);
    EXPECT_EQ(snmp.SnmpSendDeviceTable(&device_, kQn, device_.facts, nullptr, nullptr, nullptr, 0, &error_), 0);
    EXPECT_EQ(snmp.OcrIqaEngineLoad(), 0);
    EXPECT_EQ(snmp.ServiceShutDown("QnEngine", kQn), 1);
}

TEST_F(SnmpTest, AClientOnlyEverLoadsFromTheGivenFolder) {
    CSnmp& snmp = *CSnmp::GetInstance();
    EXPECT_EQ(snmp.ServiceStartUp("QnEngine", kQn, &Incoming), 0) << "no folder, no search order";
    snmp.SetLibraryPath("libCorvanSNMPclient.so");
    EXPECT_EQ(snmp.LibraryFolder(), "");
    EXPECT_EQ(snmp.ServiceStartUp("QnEngine", kQn, &Incoming), 0);
}

TEST_F(SnmpTest, StartUpRegistersTheEngineAndReadsTheConfiguration) {
    CSnmp& snmp = StartWithClient();
    EXPECT_TRUE(snmp.IsStarted());
    EXPECT_EQ(Call<unsigned (*)()>("FakeRegisteredEngine")(), 7u);
    EXPECT_EQ(snmp.SummaryPeriod(), 60u);
    EXPECT_EQ(snmp.SamplingInterval(), 0u);
    EXPECT_TRUE(log_.Has("ERROR", "--CSnmp::ServiceStartUp, Failed to load config param(2)"));
    EXPECT_EQ(snmp.ServiceShutDown("QnEngine", kQn), 1);
    EXPECT_FALSE(snmp.IsClientLoaded());
    FreeLibrary(client_);
}

TEST_F(SnmpTest, EveryTrapCarriesItsItemsInOrderAndCountsItsEvent) {
    CSnmp& snmp = StartWithClient();
    const uint32_t mac = CSnmp::GetMacAddressId();
    device_.facts.inkCartridgeId = 0x2ABCDE;
    const std::array<uint32_t, 15> history{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct Case {
        const char* what;
        std::function<int()> send;
        uint32_t code;
        uint32_t entity;
        std::vector<Item> items;
        int counter;  // -1: none
    };
    const std::vector<Case> cases = {
        {"app error",
         [&] { return snmp.SnmpSendAppErrorTrap(6, "Invalid Device ID 33", &error_); },
         0x2A0B4,
         0,
         {U(mac), I(6), T("Invalid Device ID 33"), U(10000)},
         -1},
        {"library software error",
         [&] { return snmp.SnmpSendSwErrorTrap(1, "QnEngine multiple instance refused", &error_); },
         0x2A0B6,
         0,
         {U(mac), I(1), T("QnEngine multiple instance refused")},
         -1},
        {"library information",
         [&] { return snmp.SnmpSendGenericInfoTrap("a", nullptr, "c", &error_); },
         0x2A0A1,
         0,
         {U(mac), T("a"), T(""), T("c")},
         -1},
        {"information",
         [&] { return snmp.SnmpSendGenericInfoTrap(&device_, kQn, "x", "y", "z", &error_); },
         0x2A0A1,
         1,
         {U(kSerial), T("x"), T("y"), T("z")},
         -1},
        {"software error",
         [&] { return snmp.SnmpSendSwErrorTrap(&device_, kQn, 8, "EndBridgeThread failed", &error_); },
         0x2A0B6,
         1,
         {U(kSerial), I(8), T("EndBridgeThread failed")},
         -1},
        {"USB driver error",
         [&] {
             return snmp.SnmpSendUsbDriverErrorTrap(&device_, kQn, "ReadE2Prom(0x10,16)", 2, "ReadE2Prom(0x10,16)",
                                                    &error_);
         },
         0x2A0B7,
         1,
         {U(kSerial), I(2), AnyText(), T("ReadE2Prom(0x10,16)"), T("ReadE2Prom(0x10,16)")},
         -1},
        {"feed error",
         [&] { return snmp.SnmpSendDeviceErrorTrap(&device_, kQn, 4, "feed", &error_); },
         0x2A0B5,
         1,
         {U(kSerial), I(4), T("feed")},
         7},
        {"image error",
         [&] { return snmp.SnmpSendDeviceErrorTrap(&device_, kQn, 10, "image", &error_); },
         0x2A0B5,
         1,
         {U(kSerial), I(10), T("image")},
         5},
        {"device error",
         [&] { return snmp.SnmpSendDeviceErrorTrap(&device_, kQn, 19, "parameters", &error_); },
         0x2A0B5,
         1,
         {U(kSerial), I(19), T("parameters")},
         -1},
        {"jam", [&] { return snmp.SnmpSendJamTrap(&device_, kQn, 5, &error_); }, 0x2A0A8, 1, {U(kSerial)}, 3},
        {"new document",
         [&] { return snmp.SnmpSendNewDocTrap(&device_, kQn, 5, &error_); },
         0x2A0A9,
         1,
         {U(kSerial)},
         0},
        {"document completed",
         [&] { return snmp.SnmpSendDocCompletedTrap(&device_, kQn, 5, &error_); },
         0x2A0AA,
         1,
         {U(kSerial)},
         4},
        {"code line",
         [&] { return snmp.SnmpSendMicrReadingTrap(&device_, kQn, 5, 3, &error_); },
         0x2A0AB,
         1,
         {U(kSerial), I(3)},
         1},
        {"code-line reject",
         [&] { return snmp.SnmpSendMicrRejectTrap(&device_, kQn, 5, 0, 16, &error_); },
         0x2A0A5,
         1,
         {U(kSerial), I(3), U(0), U(16)},
         2},
        {"double feed",
         [&] { return snmp.SnmpSendPaperErrorTrap(&device_, kQn, 5, 0x13, &error_); },
         0x2A0B8,
         1,
         {U(kSerial), I(5), U(0x13)},
         6},
        {"paper error",
         [&] { return snmp.SnmpSendPaperErrorTrap(&device_, kQn, 2, 4, &error_); },
         0x2A0B8,
         1,
         {U(kSerial), I(2), U(4)},
         -1},
        {"cartridge empty",
         [&] { return snmp.SnmpSendPrinterCartridgeEmptyTrap(&device_, kQn, 1300000001, 1300000000, &error_); },
         0x2A0AF,
         1,
         {U(kSerial), U(0x2ABCDE), U(1300000001), I(1300000000)},
         -1},
        {"job end",
         [&] { return snmp.SnmpSendJobEndTrap(&device_, kQn, 17, &error_); },
         0x2A0A4,
         1,
         {U(kSerial), U(17)},
         -1},
        {"image-quality test",
         [&] { return snmp.SnmpSendIqaTestTrap(&device_, kQn, 4, 7, 2, 1, nullptr, &error_); },
         0x2A0A3,
         1,
         {U(kSerial), U(4), U(7), U(2), U(285), U(1), T("")},
         -1},
        {"image-quality test without runs",
         [&] { return snmp.SnmpSendIqaTestTrap(&device_, kQn, 18, 0, 0, 2, "r", &error_); },
         0x2A0A3,
         1,
         {U(kSerial), U(18), U(0), U(0), U(0), U(2), T("r")},
         -1},
        {"sensor",
         [&] { return snmp.SnmpSendSensorTrap(&device_, kQn, 3, 120, 0, &error_); },
         0x2A0AD,
         1,
         {U(kSerial), U(3), U(120), U(0)},
         -1},
        {"historical data",
         [&] { return snmp.SnmpSendHistoricalDataTrap(&device_, kQn, history, &error_); },
         0x2A0B0,
         1,
         {U(kSerial), U(1), U(2), U(3), U(4), U(5), U(6), U(7), U(8), U(9), U(10), U(11), U(12), U(27)},
         -1},
    };
    uint32_t sequence = 0;
    for (const Case& c : cases) {
        const SnmpTrapCounters before = device_.counters;
        const size_t first = Records();
        EXPECT_EQ(c.send(), 1) << c.what;
        ASSERT_EQ(Records(), first + 1) << c.what;
        bool queued = false;
        SnmpData record = Record(first, &queued);
        EXPECT_TRUE(queued) << c.what;
        EXPECT_EQ(record.sequence, ++sequence) << c.what;
        EXPECT_EQ(record.entity, c.entity) << c.what;
        EXPECT_EQ(record.instance, c.entity ? kSerial : mac) << c.what;
        EXPECT_EQ(record.dataGroup, 1u) << c.what;
        EXPECT_EQ(record.objectId, c.code) << c.what;
        ExpectItems(record, c.items, c.what);
        for (uint32_t i = 0; i < SnmpTrapCounters::kCount; ++i)
            EXPECT_EQ(device_.counters.value[i], before.value[i] + (static_cast<int>(i) == c.counter ? 1 : 0))
                << c.what << " counter " << i;
    }
    EXPECT_EQ(snmp.SnmpSendAppErrorTrap(6, "no cell", nullptr), 0);
    EXPECT_EQ(snmp.SnmpSendJamTrap(nullptr, kQn, 5, &error_), 0);
    EXPECT_TRUE(log_.Has("ERROR", "--SnmpSendJamTrap(): NULL Error or Device pointer"));
    FreeLibrary(client_);
}

// The USB driver's version text of the keep-alive and driver-error traps starts with the name
// the device's family gives, not with one the reporting holds.
TEST_F(SnmpTest, TheUsbDriverTextOfTheTrapsCarriesTheFamilysDriverName) {
    CSnmp& snmp = StartWithClient();
    device_.usbDriverName = "Zq";
    char expected[100] = {};
    ASSERT_EQ(COmnelUtils().GetUsbDriverVersion(expected, sizeof expected, "Zq"), 1) << "the USB kit is beside us";
    ASSERT_EQ(std::string(expected).rfind("Zq USB Driver Ver. ", 0), 0u) << expected;
    ASSERT_EQ(snmp.SnmpSendDeviceKeepAliveTrap(&device_, kQn, nullptr, device_.facts, &error_), 1);
    ASSERT_EQ(snmp.SnmpSendUsbDriverErrorTrap(&device_, kQn, "call", 2, "call", &error_), 1);
    ASSERT_EQ(Records(), 2u);
    const auto text = [&](size_t record, uint32_t item) {
        SnmpData r = Record(record);
        const uint8_t* at = r.GetItemAddress(item);
        return at ? std::string(reinterpret_cast<const char*>(at), r.itemSizes[item]) : std::string("(none)");
    };
    EXPECT_EQ(text(0, 8), expected) << "keep-alive";
    EXPECT_EQ(text(1, 2), expected) << "driver error";
    FreeLibrary(client_);
}

TEST_F(SnmpTest, ACodeLineWithoutTheRejectSymbolSendsAndCountsNothing) {
    CSnmp& snmp = StartWithClient();
    device_.codeline = "<123456789<1234;";
    EXPECT_EQ(snmp.SnmpSendMicrRejectTrap(&device_, kQn, 5, 0, 16, &error_), 0);
    EXPECT_EQ(snmp.SnmpSendMicrRejectTrap(&device_, kQn, 6, 0, 16, &error_), 0);
    EXPECT_TRUE(log_.Has("ERROR", "--SnmpSendMicrRejectTrap(), unable to retrieve Doc's info from docs list."));
    EXPECT_EQ(Records(), 0u);
    EXPECT_EQ(device_.counters.value[kCounterMicrRejects], 0u);
    FreeLibrary(client_);
}

TEST_F(SnmpTest, WhileTheClientIsAbsentTheCountersStillCount) {
    CSnmp& snmp = *CSnmp::GetInstance();
    device_.announced = false;
    EXPECT_EQ(snmp.SnmpSendJamTrap(&device_, kQn, 5, &error_), 0);
    EXPECT_EQ(snmp.SnmpSendMicrRejectTrap(&device_, kQn, 5, 0, 16, &error_), 0);
    EXPECT_EQ(snmp.SnmpSendDeviceErrorTrap(&device_, kQn, 4, "feed", &error_), 0);
    EXPECT_EQ(snmp.SnmpSendDeviceErrorTrap(&device_, kQn, 10, "image", &error_), 0);
    EXPECT_EQ(snmp.SnmpSendDocCompletedTrap(&device_, kQn, 5, &error_), 0);
    const auto& v = device_.counters.value;
    EXPECT_EQ(v[kCounterJams], 1u);
    EXPECT_EQ(v[kCounterMicrRejects], 1u);
    EXPECT_EQ(v[kCounterFeedErrors], 1u);
    EXPECT_EQ(v[kCounterImageErrors], 1u);
    EXPECT_EQ(v[kCounterDocumentsCompleted], 1u);
    EXPECT_TRUE(device_.counters.changed);
    EXPECT_TRUE(log_.Has("WARN",
                         "--SnmpSendDocCompletedTrap(), unable to send Doc Completed Trap, Snmp Client not "
                         "loaded or properly initialized."))
        << "written whatever the verbosity";
    EXPECT_EQ(snmp.SnmpCheckSummaryTrap(&device_, kQn, &error_, 1), 0) << "no summary period without a client";
}

TEST_F(SnmpTest, StateChangesIntoAndOutOfFeedingAndIntoStartUpAreNotReported) {
    CSnmp& snmp = StartWithClient();
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    platform::ScopedParticipant me(clock);
    struct Case {
        int32_t previous, current;
        bool announced;
        bool sent;
    } cases[] = {{1, 0, true, true},  {3, 1, true, true},  {1, 4, true, true},  {1, 2, true, false},
                 {2, 1, true, false}, {2, 4, true, false}, {1, 3, true, false}, {1, 4, false, false}};
    for (const Case& c : cases) {
        device_.states = {c.current, c.previous};
        device_.announced = c.announced;
        const size_t first = Records();
        const uint64_t start = clock.NowMs();
        const int result = snmp.SnmpSendDeviceStateChangeTrap(&device_, kQn, &error_, 1);
        const std::string what = std::to_string(c.previous) + "->" + std::to_string(c.current);
        EXPECT_EQ(result, c.sent ? 1 : 0) << what;
        if (!c.sent) {
            EXPECT_EQ(Records(), first) << what;
            continue;
        }
        ASSERT_EQ(Records(), first + 2) << what;
        bool queued = false;
        SnmpData trap = Record(first, &queued);
        EXPECT_TRUE(queued);
        EXPECT_EQ(trap.objectId, 0x2A0A7u);
        ExpectItems(trap, {U(kSerial), I(c.current), U(7)}, what);
        SnmpData status = Record(first + 1, &queued);
        EXPECT_FALSE(queued) << "the status entry is sent and waited for";
        EXPECT_EQ(status.dataGroup, 0u);
        EXPECT_EQ(status.objectId, 0x2A3A1A01u);
        EXPECT_EQ(status.sequence, trap.sequence + 1);
        ExpectItems(status, {I(c.current)}, what);
        EXPECT_EQ(clock.NowMs() - start, c.current == 0 ? 200u : 0u) << "a shut-down lets its trap go first";
    }
    FreeLibrary(client_);
}

TEST_F(SnmpTest, ASummaryReportsTheCountersWithTheirRatesAndRestartsThem) {
    CSnmp& snmp = StartWithClient();
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    platform::ScopedParticipant me(clock);
    auto& v = device_.counters.value;
    const uint32_t operations[8] = {10, 8, 2, 1, 9, 1, 2, 0};
    std::copy(std::begin(operations), std::end(operations), v.begin());
    v[kCounterIqaFrontRuns + 3] = 7;
    v[kCounterIqaFrontFailures + 3] = 2;
    v[kCounterIqaRearRuns + 14] = 3;
    v[kCounterOcrRead] = 5;
    v[kCounterOcrWithRejects] = 1;
    device_.counters.changed = true;
    device_.counters.lastSummaryTick = clock.NowMs();
    device_.states = {3, 1};

    clock.Advance(59999);
    EXPECT_EQ(snmp.SnmpCheckSummaryTrap(&device_, kQn, &error_, 0), 0) << "before the summary period";
    EXPECT_EQ(Records(), 0u);
    clock.Advance(1);
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(snmp.SnmpCheckSummaryTrap(&device_, kQn, &error_, 0), 1);

    std::vector<SnmpData> records = RecordsFrom(0);
    ASSERT_EQ(records.size(), 14u + 1 + 1 + 1 + 2);
    for (uint32_t k = 1; k <= 14; ++k) {
        EXPECT_EQ(records[k - 1].objectId, SnmpTableCode(4, k));
        ExpectItems(records[k - 1], {U(k)}, "historical entry " + std::to_string(k));
    }
    EXPECT_EQ(records[13].objectId, 0x2A4A1A14u) << "the fourteenth value has an entry of its own";
    EXPECT_EQ(records[14].objectId, 0x2A0B0u);
    EXPECT_EQ(records[15].objectId, 0x2A0B3u);
    ExpectItems(records[15],
                {U(kSerial), U(10), U(8), U(2), U(1), U(9), U(250), U(100), U(1), U(100), U(2), U(200), U(0), U(0)},
                "operations");
    EXPECT_EQ(records[16].objectId, 0x2A0B9u);
    ExpectItems(records[16], {U(kSerial), U(5), U(1), U(0)}, "code lines");
    ExpectItems(records[17], {U(kSerial), U(4), U(7), U(2), U(285), U(1), T("")}, "front test 4");
    ExpectItems(records[18], {U(kSerial), U(18), U(3), U(0), U(0), U(2), T("")}, "rear test 18");
    for (uint32_t i = 0; i < SnmpTrapCounters::kCount; ++i) EXPECT_EQ(v[i], 0u) << i;
    EXPECT_FALSE(device_.counters.changed);
    EXPECT_EQ(device_.counters.lastSummaryTick, start);
    EXPECT_EQ(clock.NowMs() - start, 600u + 2 * 100) << "starting up: the grace delay";
    EXPECT_EQ(snmp.SnmpCheckSummaryTrap(&device_, kQn, &error_, 1), 0) << "nothing happened since";
    FreeLibrary(client_);
}

TEST_F(SnmpTest, AFailedSummaryKeepsWhatItCouldNotSendForTheNextCheck) {
    CSnmp& snmp = StartWithClient();
    device_.counters.value[kCounterJams] = 2;
    device_.counters.changed = true;
    Call<void (*)(int)>("FakeSetRefuse")(1);
    EXPECT_EQ(snmp.SnmpCheckSummaryTrap(&device_, kQn, &error_, 1), 0);
    EXPECT_EQ(device_.counters.value[kCounterJams], 2u);
    EXPECT_TRUE(device_.counters.changed);
    Call<void (*)(int)>("FakeSetRefuse")(0);
    EXPECT_EQ(snmp.SnmpCheckSummaryTrap(&device_, kQn, &error_, 1), 1);
    EXPECT_EQ(device_.counters.value[kCounterJams], 0u);
    FreeLibrary(client_);
}

TEST_F(SnmpTest, CounterIndicesOutsideTheTableAreRefused) {
    CSnmp& snmp = *CSnmp::GetInstance();
    struct Case {
        int32_t index;
        int update, reset;
    } cases[] = {{0, 1, 1}, {70, 1, 1}, {71, 0, 0}, {-1, 0, 1}, {-2, 0, 1}, {-3, 0, 1}, {-4, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(snmp.UpdateTrapCounters(&device_, c.index), c.update) << c.index;
        EXPECT_EQ(snmp.ResetTrapCounters(&device_, c.index), c.reset) << c.index;
    }
    EXPECT_EQ(snmp.UpdateTrapCounters(nullptr, 3), 1);
    EXPECT_EQ(snmp.ResetTrapCounters(nullptr, 3), 0);
    EXPECT_TRUE(log_.Has("ERROR", "--ResetTrapCounters(), Wrong trap counter index (-4)"));
}

TEST_F(SnmpTest, TheDeviceReportAnnouncesTheDeviceAndSendsItsTable) {
    CSnmp& snmp = StartWithClient();
    device_.announced = false;
    device_.facts.optionSetId = "QN-2";
    device_.facts.optionSetSerial = "000004711";
    device_.facts.modelText = "QN-2";
    device_.facts.firmwareVersion[0] = 1;
    device_.facts.firmwareVersion[1] = 5;
    device_.facts.feature[5] = 300;
    device_.facts.feature[34] = 2;
    device_.facts.printHeadOption = true;
    device_.facts.frontSensorType = 15;
    const SnmpReportTexts texts = {"Quirn Engine Ver. 4.7", "2.1.0.5", "1.2", "Qn USB Driver Ver. 1"};
    const SnmpPhotocell cells[2] = {{0, 40, 0}, {1, 41, 0}};
    EXPECT_EQ(snmp.SnmpSendDeviceReport(&device_, kQn, nullptr, &texts, &device_.historical, cells, 2, &error_, 1, 1),
              1);
    EXPECT_TRUE(device_.announced);
    std::vector<SnmpData> r = RecordsFrom(0);
    const size_t traps = 1 + 2 + 1 + 2, table = 9 + 49 + 14 + 2 * 2;
    ASSERT_EQ(r.size(), traps + table);
    const uint32_t trapCodes[] = {0x2A0AC, 0x2A0B1, 0x2A0B2, 0x2A0B0, 0x2A0AD, 0x2A0AD};
    for (size_t i = 0; i < traps; ++i) EXPECT_EQ(r[i].objectId, trapCodes[i]) << i;
    ExpectItems(r[0],
                {U(kSerial), T("Corvan Sorvel"), U(7), T("123456789"), T("QN-2"), AnyText(), T("QN-2"), T("1.5"),
                 AnyText(), T("-")},
                "keep-alive");
    EXPECT_EQ(r[1].itemCount, 23u);
    EXPECT_EQ(r[2].itemCount, 29u);
    // Extended data 1: state, speed, ..., print head 2, the front colour of an RGB-IR sensor.
    SnmpData& ext1 = r[1];
    ExpectItems(ext1, {U(kSerial), I(1), U(300),      U(0), U(2), I(2), I(2), I(2),     I(2), I(2), I(2), U(0),
                       I(2),       I(2), T("RGB-IR"), I(2), I(2), I(2), I(2), T("RGB"), I(2), I(2), I(2)},
                "extended data 1");
    std::vector<uint32_t> tableCodes;
    for (size_t i = traps; i < r.size(); ++i) {
        EXPECT_EQ(r[i].dataGroup, 0u);
        tableCodes.push_back(r[i].objectId);
    }
    EXPECT_EQ(tableCodes[0], 0x2A2A1A02u);
    ExpectItems(r[traps], {T(std::string("Corvan Sorvel\0", 14))}, "vendor with its zero");
    EXPECT_EQ(tableCodes[8], 0x2A2A1A10u);
    EXPECT_EQ(tableCodes[9], 0x2A3A1A02u);
    EXPECT_EQ(tableCodes[9 + 8], 0x2A3A1A10u) << "entries count on in two decimal digits";
    EXPECT_EQ(tableCodes[9 + 48], 0x2A3A1A50u);
    ExpectItems(r[traps + 9 + 8], {I(2)}, "print-head option");
    EXPECT_EQ(tableCodes[58 + 10], 0x2A4A1A11u);
    ExpectItems(r[traps + 58 + 10], {U(0)}, "value 11 without capability C");
    EXPECT_EQ(tableCodes[72], 0x2A5A1A02u);
    ExpectItems(r[traps + 73], {U(1), U(41)}, "second photocell");
    EXPECT_EQ(tableCodes[74], 0x2A5A1A03u);
    for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].sequence, r[i - 1].sequence + 1);
    FreeLibrary(client_);
}

TEST_F(SnmpTest, WithoutTextsPhotocellsOrAgentTheReportLeavesTheirPartsOut) {
    CSnmp& snmp = StartWithClient();
    EXPECT_EQ(snmp.SnmpSendDeviceReport(&device_, kQn, nullptr, nullptr, nullptr, nullptr, 0, &error_, 1, 1), 1);
    std::vector<SnmpData> r = RecordsFrom(0);
    ASSERT_EQ(r.size(), 3u + 5 + 49);
    EXPECT_EQ(r[3 + 3].objectId, 0x2A2A1A05u);
    EXPECT_EQ(r[3 + 4].objectId, 0x2A2A1A10u) << "entries 6 to 9 only with the texts";

    Call<void (*)(int)>("FakeSetAgentAvailable")(0);
    const size_t before = Records();
    EXPECT_EQ(snmp.SnmpSendDeviceReport(&device_, kQn, nullptr, nullptr, nullptr, nullptr, 0, &error_, 1, 1), 0);
    EXPECT_EQ(Records(), before + 3) << "the traps still go to the client's queue, no table";

    Call<void (*)(int)>("FakeSetAgentAvailable")(1);
    Call<void (*)(int)>("FakeSetRefuse")(1);
    device_.announced = false;
    EXPECT_EQ(snmp.SnmpSendDeviceReport(&device_, kQn, nullptr, nullptr, nullptr, nullptr, 0, &error_, 0, 1), 0);
    EXPECT_FALSE(device_.announced);
    EXPECT_TRUE(log_.Has("WARN", "--Keep Alive trap failed (QnEngine)"));
    FreeLibrary(client_);
}

TEST_F(SnmpTest, EveryEngineTypeHasItsNameAndTheColourTextsOfItsSensors) {
    CSnmp& snmp = *CSnmp::GetInstance();
    struct Case {
        uint32_t type;
        uint32_t frontSensor, rearSensor, lights;
        const char *name, *front, *rear;
    } cases[] = {
        {1, 0, 0, 0, "KvxEngine", "RGB", "RGB"},       {2, 0, 0, 0x30, "LxEngine", "RGB-UV", "RGB-UV"},
        {9, 0, 0, 0x10, "LxEngine", "RGB-G", "RGB-G"}, {2, 0, 0, 0x20, "LxEngine", "RGB-IR", "RGB-IR"},
        {3, 0, 0, 0, "PbEngine", "RGB", "RGB"},        {4, 15, 15, 0, "HvEngine", "G", "G"},
        {5, 0, 0, 0, "TkEngine", "RGB", "RGB"},        {6, 0, 0, 0, "LxA4Engine", "RGB", "RGB"},
        {7, 15, 3, 0, "QnEngine", "RGB-IR", "RGB"},    {7, 0x2F, 0x4F, 0, "QnEngine", "RGB-IR", "RGB-IR"},
    };
    for (const Case& c : cases) {
        device_.facts.frontSensorType = c.frontSensor;
        device_.facts.rearSensorType = c.rearSensor;
        device_.facts.illuminationFlags = c.lights;
        std::string name, front, rear;
        EXPECT_EQ(snmp.GetDeviceTypeString(&device_, c.type, &name, &front, &rear), 1) << c.type;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(front, c.front) << c.type << " " << c.frontSensor;
        EXPECT_EQ(rear, c.rear) << c.type << " " << c.rearSensor;
    }
    std::string untouched = "as it was";
    EXPECT_EQ(snmp.GetDeviceTypeString(&device_, 8, &untouched, nullptr, nullptr), 0);
    EXPECT_EQ(untouched, "as it was");
    EXPECT_TRUE(log_.Has("ERROR", "--GetDeviceTypeString(), device type not found (8)"));
}

TEST_F(SnmpTest, TheRequestThreadAnswersEachKindOfNotificationForItsDevice) {
    StartWithClient();
    EngineServices services;
    services.engineFolder = SORVEL_FAKES;
    auto device = std::make_unique<CSorterDevice>("123456789", services);
    g_requestDevice = device.get();
    ASSERT_EQ(device->Workers().Begin(WorkerThread::SnmpRequests), 1);
    const auto inject = Call<int (*)(int, const SnmpData*)>("FakeInject");
    const auto freed = Call<int (*)()>("FakeFreedCount");
    SnmpData request;
    std::memset(&request, 0, sizeof request);
    request.sequence = 77;
    request.entity = 1;
    request.instance = 123456789;
    request.dataGroup = 0;
    request.objectId = 0x2A3A1A05;
    request.itemCount = 1;
    request.SetItemText(0, "asked");

    struct Case {
        const char* what;
        int kind;
        uint32_t instance;
        int agent;
        uint32_t state;
        bool answered;  // one reply record
        bool reported;  // the device report
    } cases[] = {
        {"data for the device", 1, 123456789, 1, kDeviceStateOnLine, true, false},
        {"data for another device", 1, 4711, 1, kDeviceStateOnLine, false, false},
        {"data while the agent is away", 1, 123456789, 0, kDeviceStateOnLine, false, false},
        {"reconnection", 0, 123456789, 1, kDeviceStateOnLine, false, true},
        {"reconnection while feeding", 0, 123456789, 1, kDeviceStateFeeding, false, false},
    };
    int notifications = 0;
    for (const Case& c : cases) {
        device->SetDeviceState(c.state, __LINE__, 0);
        Call<void (*)(int)>("FakeSetAgentAvailable")(c.agent);
        request.instance = c.instance;
        const size_t first = Records();
        inject(c.kind, &request);
        // A data notification is given back once handled. A reconnection is given back at
        // once: a request behind it (the agent is there) shows when the thread is through.
        const bool marked = c.kind == 0;
        if (marked) {
            SnmpData marker = request;
            marker.sequence = 99;
            inject(1, &marker);
            ++notifications;
        }
        ++notifications;
        ASSERT_TRUE(WaitFor([&] { return freed() == notifications; }))
            << c.what << ": every notification is given back";
        std::vector<SnmpData> sent = RecordsFrom(first);
        if (marked) {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back().objectId, 0xFFFFFFu) << "the marker's answer comes last";
            sent.pop_back();
        }
        if (c.answered) {
            ASSERT_EQ(sent.size(), 1u) << c.what;
            bool queued = true;
            SnmpData reply = Record(first, &queued);
            EXPECT_FALSE(queued) << "an answer is sent and waited for";
            EXPECT_EQ(reply.dataGroup, 2u);
            EXPECT_EQ(reply.objectId, 0xFFFFFFu);
            EXPECT_NE(reply.sequence, 77u) << "numbered by the reporting object";
            EXPECT_EQ(reply.instance, 123456789u);
            EXPECT_EQ(reply.entity, 1u);
            EXPECT_EQ(std::memcmp(reply.itemSizes, request.itemSizes, sizeof reply.itemSizes), 0);
            EXPECT_EQ(std::memcmp(reply.itemData, request.itemData, sizeof reply.itemData), 0);
        } else if (c.reported) {
            EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const SnmpData& r) { return r.objectId == 0x2A0ACu; }))
                << c.what << ": the report's keep-alive";
        } else {
            EXPECT_TRUE(sent.empty()) << c.what;
        }
    }
    EXPECT_TRUE(log_.Has("ERROR", "SnmpRequestsThread: not maching SN (4711,123456789,77)"));
    EXPECT_EQ(device->Workers().EndSnmpRequestsThread(), 1);
    g_requestDevice = nullptr;
    device.reset();
    FreeLibrary(client_);
}

}  // namespace
}  // namespace sorvel::test
