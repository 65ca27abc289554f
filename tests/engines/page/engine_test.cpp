// The page-scanner engine library loaded as a host loads it: every export of its list under
// its mangled name in the library's dynamic symbols and no other; a second process refused
// while one holds the engine; the engine's start-up and clean-up; its names in its log; and its
// device table.
#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

#include "halvo/entry/HalvoExports.h"
#include "page/entry/PageExports.h"
#include "page/sim/PageScanner.h"
#include "support/ChildProcess.h"
#include "support/WaitFor.h"
#include "support/engine/EngineHost.h"
#include "usbkit/wd_utils.h"

namespace sorvel::test {
namespace {

// The engine's exports under the names their parameter types give (the Windows build's 32-bit
// "unsigned long" is uint32_t, j), in the order of the engine's export list.
const char* const kExports[] = {
    "_Z10devfunc001Pch",
    "_Z10devfunc003jPch",
    "_Z10devfunc004Pj",
    "_Z10devfunc005Pci",
    "_Z10devfunc006jPj",
    "_Z10devfunc007jPci",
    "_Z10devfunc008jPj",
    "_Z10devfunc009jPci",
    "_Z10devfunc010jPj",
    "_Z10devfunc011jPci",
    "_Z10devfunc012jPch",
    "_Z10devfunc017jPi",
    "_Z10devfunc020jj",
    "_Z10devfunc025j17_DeviceParameters",
    "_Z10devfunc026jP17_DeviceParameters",
    "_Z10devfunc027jPj",
    "_Z10devfunc028jPci",
    "_Z10devfunc029PcP6HWND__j",
    "_Z10devfunc030j",
    "_Z10devfunc031j",
    "_Z10devfunc032j",
    "_Z10devfunc033jPi",
    "_Z10devfunc034j",
    "_Z10devfunc035j",
    "_Z10devfunc037jjh",
    "_Z10devfunc038jjPj",
    "_Z10devfunc039jPcj",
    "_Z10devfunc040jPhPcjii",
    "_Z10devfunc041jj11tagLOGFONTAPcjS0_jj",
    "_Z10devfunc044jiii",
    "_Z10devfunc049jPj",
    "_Z10devfunc050j",
    "_Z10devfunc051jPiPj",
    "_Z10devfunc053jjPvj",
    "_Z10devfunc058jjjPv",
    "_Z10devfunc059jjjPv",
    "_Z10devfunc060jjPcS_j",
    "_Z10devfunc061jjjji",
    "_Z10devfunc062jjjjPi",
    "_Z10devfunc063jjPj",
    "_Z10devfunc064jjj",
    "_Z10devfunc065jPi",
    "_Z10devfunc066jjPj",
    "_Z10devfunc067jj",
    "_Z10devfunc068jjjjPi",
    "_Z10devfunc069jPi",
    "_Z10devfunc070jPcj",
    "_Z10devfunc071PA11_cjPj",
    "_Z10devfunc076jPhPc",
    "_Z10devfunc090PFvPcE",
    "_Z2f1j",
    "_Z2f2jPhj",
    "_Z2f3jPhj",
    "_Z2f4jPij",
    "_Z2f5ji",
    "_Z2f6jjPhj",
    "_Z2f7jjPhj",
    "_Z2f8jjiij",
    "_Z2f9jj",
    "_Z3f10jj",
    "_Z3f11j",
    "_Z3f12jjj",
    "_Z3f13jjPj",
    "_Z3f14jjPj",
    "_Z3f15jPj",
    "_Z3f16jPj",
    "_Z3f17jPj",
    "_Z3f18jhPiS_S_",
    "_Z3f19j",
    "_Z3f22jijPhj",
    "_Z3f23jjPhj",
    "_Z3f24jPj",
    "_Z3f25jPj",
    "_Z3f26jPj",
    "_Z3f27jPj",
    "_Z3f28jPj",
    "_Z3f31jjPPh",
    "_Z3f37jPdjPj",
    "_Z3f38ji",
    "_Z3f39jPhh",
    "_Z3f39jPi",
    "_Z3f40jii",
    "_Z3f41jPcPiS_S0_S0_",
    "_Z3f42ji",
    "_Z3f43jPi",
    "_Z3f44jj",
    "_Z3f45jiPhj",
    "_Z3f49jPc",
    "_Z3f50j",
    "_Z3f51jhPii",
    "_Z3f51jjPhPj",
    "_Z3f52jPhPj",
    "_Z3f53jPhj",
    "_Z3f86jjj",
    "_Z3f87jPhhh",
    "_Z3f88j",
    "_Z4f104j",
    "_Z4f105jjPvj",
    "_Z4f106jjPvj",
    "_Z4f107jjPvj",
    "_Z4f108jj",
    "_Z4f109jhPjj",
    "_Z4f110jPjji",
    "_Z4f111jjPvj",
    "_Z4f112jPjjS_S_",
    "_Z4f113jPjj",
    "_Z4f888jhhPhS_",
    "_Z6svc000v",
    "_Z6svc001v",
};

TEST(PageExports, AreTheListedNamesAndNoOthers) {
    std::set<std::string> entries;
    for (const std::string& symbol : EngineHost::DynamicSymbols(SORVEL_LXA4_ENGINE))
        if (symbol.rfind("_Z", 0) == 0) entries.insert(symbol);
    EXPECT_EQ(entries, std::set<std::string>(std::begin(kExports), std::end(kExports)));
}

class PageEngine : public EngineHost {
protected:
    PageEngine() { enginePath_ = SORVEL_LXA4_ENGINE; }
};

TEST_F(PageEngine, LoadsUnderItsNamesAndRefusesASecondProcessWhileOneHoldsTheEngine) {
    WriteFile(folders_.Data() + "/Corvan/LOGF.DATA", "[LOG]\n");
    Load();
    EXPECT_EQ(RunChild({"load-library", SORVEL_LXA4_ENGINE}), 5);
    const std::string log = ReadFile(folders_.Data() + "/Corvan/SorvelAPI.LOG");
    for (const char* line : {"LxA4Engine InitInstance Begin", "--CSnmp::ServiceStartUp()... LXA4Engine",
                             "LxA4Engine InitInstance End", "LxA4Engine multiple instance refused"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    Unload();
    EXPECT_EQ(RunChild({"load-library", SORVEL_LXA4_ENGINE}), 0) << "the lock goes with the engine";
}

TEST_F(PageEngine, StartsItsDriverUnderItsNamesAndCleansUpOnce) {
    Load();
    EXPECT_EQ(Entry<decltype(&svc000)>("svc000")(), 1);
    EXPECT_TRUE(Logged("Lorix Page Scanner Extension WaitForStartup End (ret=1,"));
    char version[80] = {};
    EXPECT_EQ(Entry<decltype(&devfunc001)>("devfunc001")(version, sizeof version), 1);
    EXPECT_EQ(std::string(version).rfind("Lorix Page Scanner Extension Engine Ver. ", 0), 0u) << version;
    char list[32][11] = {};
    uint32_t found = 7;
    EXPECT_EQ(Entry<decltype(&devfunc071)>("devfunc071")(list, 32, &found), 1);
    EXPECT_EQ(found, 0u);

    const auto cleanUp = Entry<decltype(&svc001)>("svc001");
    cleanUp();
    EXPECT_TRUE(Logged("Lorix Page Scanner Extension Exit Begin (1)"));
    ClearLog();
    cleanUp();
    EXPECT_TRUE(Logged("Lorix Page Scanner Extension Exit Begin (0)"));
    EXPECT_TRUE(Logged("Lorix Page Scanner Extension Exit End"));
}

// A start-up makes its device in the first free slot, whether or not its scanner is there and
// without a code-line recogniser; the 33rd is refused with API error 8; a shut-down frees its
// identifier for the next start-up; a shut-down of an identifier out of range or of an empty
// slot is refused.
TEST_F(PageEngine, StartUpsTakeTheFirstFreeOfThirtyTwoSlotsAndShutDownsFreeThem) {
    WriteUserHive(folders_, {{"Software\\Corvan\\SorvelApi\\LxA4Engine\\Micr+Ocr",
                              {{"LibraryPath", std::string("/nonexistent")}}}});
    Load();
    ASSERT_EQ(Entry<decltype(&svc000)>("svc000")(), 1);
    const auto startUp = Entry<decltype(&devfunc029)>("devfunc029");
    const auto shutDown = Entry<decltype(&devfunc030)>("devfunc030");
    char serial[] = "000000001";
    for (uint32_t id = 1; id <= 32; ++id) ASSERT_EQ(startUp(serial, nullptr, 0x400), id);
    EXPECT_EQ(startUp(serial, nullptr, 0x400), 0u);
    EXPECT_EQ(ApiError(), 8u);
    EXPECT_EQ(shutDown(17), 1);
    EXPECT_EQ(shutDown(5), 1);
    EXPECT_EQ(startUp(serial, nullptr, 0x400), 5u);
    EXPECT_EQ(startUp(serial, nullptr, 0x400), 17u);
    for (uint32_t id = 1; id <= 32; ++id) ASSERT_EQ(shutDown(id), 1) << id;
    for (const auto& [id, error] : {std::pair{0u, 10u}, {33u, 10u}, {1u, 11u}, {32u, 11u}}) {
        EXPECT_EQ(shutDown(id), 0) << id;
        EXPECT_EQ(ApiError(), error) << id;
    }
    Entry<decltype(&svc001)>("svc001")();
}

// A new page scanner, on either bus, is reset and asked for its manufacturing block alone: the
// request 211 of the setup packet {0x40, 211, 0, 0, 0}, then the whole 528-byte block from
// endpoint 0x83, or from the IN endpoint of an interface of two bulk endpoints (the scanner
// stalls every other), whose first word is the serial number the engine lists. Another
// family's scanner on the bus is left to its engine.
TEST_F(PageEngine, PreparesEveryPageScannerAndListsItsSerialNumber) {
    sim::Simulator& bus = sim::Simulator::Instance();
    bus.Attach(sim::kPageScanner, 7);
    bus.Attach(sim::kPageFullSpeedScanner, 123456790);
    bus.Attach(sim::kPageTwoEndpointScanner, 55);
    Attach(123456789);  // a Quirn scanner
    Load();
    EXPECT_THAT(StartAndList(3), ::testing::UnorderedElementsAre("000000007", "123456790", "000000055"));
    for (const auto& model : bus.Attached()) {
        if (std::string(model->Description().family) != "A4") continue;
        SCOPED_TRACE(model->SerialNumber());
        const auto setups = model->Inspect([](sim::CommonState& state) {
            std::vector<std::vector<uint32_t>> seen;
            for (const sim::ControlRecord& r : state.requests)
                seen.push_back(
                    {r.setup.bmRequestType, r.setup.bRequest, r.setup.wValue, r.setup.wIndex, r.setup.wLength});
            return seen;
        });
        EXPECT_EQ(setups, (std::vector<std::vector<uint32_t>>{{0x40, 211, 0, 0, 0}}));
        EXPECT_EQ(model->Inspect([](sim::CommonState& state) { return state.bulkIn.size(); }), 0u);
    }
    Entry<decltype(&svc001)>("svc001")();
}

// A page scanner that reboots (request 70) leaves the bus and comes back as a new device with
// its manufacturing record: the engine reads its block again and lists it under the same serial
// number, once.
TEST_F(PageEngine, ListsARebootedScannerAgainUnderItsSerialNumber) {
    sim::Simulator& bus = sim::Simulator::Instance();
    const uint64_t before = bus.Attach(sim::kPageScanner, 7);
    Load();
    ASSERT_THAT(StartAndList(1), ::testing::ElementsAre("000000007"));
    const UsbSetupPacket reboot{0x40, 70, 0, 0, 0};
    uint32_t moved = 0;
    ASSERT_EQ(bus.Find(before)->Control(reboot, nullptr, 0, &moved, 1000), WDU_OK);
    std::shared_ptr<sim::ScannerModel> after;
    ASSERT_TRUE(WaitFor(
        [&] {
            after = bus.FindSerial(7);
            return after && after->Id() != before && after->Inspect([](sim::CommonState& state) {
                return !state.requests.empty() && state.requests.back().setup.bRequest == 211 && state.bulkIn.empty();
            });
        },
        5000));
    char list[32][11] = {};
    uint32_t found = 0;
    ASSERT_EQ(Entry<decltype(&devfunc071)>("devfunc071")(list, 32, &found), 1);
    EXPECT_EQ(std::vector<std::string>(&list[0], &list[found]), std::vector<std::string>{"000000007"});
    Entry<decltype(&svc001)>("svc001")();
}

// The manufacturing block's read at an attach: read again, 100 ms apart and at most ten times,
// while it comes neither whole nor empty; a scanner whose block never comes whole, or comes
// empty, is not listed (its serial number would be made up or stale), and an empty one is not
// read again. A whole page scanner beside it is listed either way. The faulty scanner is plugged
// in once the whole one is listed: its attach is then the only one of the pass that reads it (an
// unlisted scanner is read again at every later attach, and two attaches close together may
// take one pass or two).
struct SerialReadCase {
    const char* name;
    uint32_t keepBytes;
    uint32_t times;  // reads cut short; 0 every one
    uint32_t requests;
    bool listed;
};

class PageSerialRead : public PageEngine, public ::testing::WithParamInterface<SerialReadCase> {};

TEST_P(PageSerialRead, RetriesABlockThatComesShortAndListsOnlyAWholeOne) {
    sim::Simulator& bus = sim::Simulator::Instance();
    bus.Attach(sim::kPageScanner, 7);
    Load();
    uint64_t faulty = 0;
    const auto requests = [&] {
        return bus.Find(faulty)->Inspect([](sim::CommonState& state) {
            uint32_t count = 0;
            for (const sim::ControlRecord& r : state.requests) count += r.setup.bRequest == 211;
            return count;
        });
    };
    const auto listed = [&] {
        char list[32][11] = {};
        uint32_t found = 0;
        Entry<decltype(&devfunc071)>("devfunc071")(list, 32, &found);
        return std::set<std::string>(&list[0], &list[found]);
    };
    ASSERT_EQ(Entry<decltype(&svc000)>("svc000")(), 1);
    ASSERT_TRUE(WaitFor([&] { return listed().count("000000007") != 0; }, 5000));
    // The fault is in place before the engine's read: that waits out the reset's settle time on
    // the virtual clock, which this thread holds still until it waits.
    faulty = bus.Attach(sim::kPageScanner, 8);
    bus.Find(faulty)->Faults().Add({sim::FaultTarget::Bulk(0x83),
                                    sim::Fault{sim::FaultKind::ShortRead, GetParam().keepBytes}, 0, GetParam().times});
    EXPECT_TRUE(WaitFor([&] { return requests() >= GetParam().requests; }, 5000));
    Sleep(3000);
    EXPECT_EQ(requests(), GetParam().requests);
    const std::set<std::string> expected =
        GetParam().listed ? std::set<std::string>{"000000007", "000000008"} : std::set<std::string>{"000000007"};
    EXPECT_EQ(listed(), expected);
    Entry<decltype(&svc001)>("svc001")();
}

INSTANTIATE_TEST_SUITE_P(Blocks, PageSerialRead,
                         ::testing::Values(SerialReadCase{"short_three_times", 100, 3, 4, true},
                                           SerialReadCase{"short_every_time", 100, 0, 11, false},
                                           SerialReadCase{"empty_once", 0, 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::test
