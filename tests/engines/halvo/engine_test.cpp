// The Halvo engine library loaded as a host loads it: every export of its list under its
// mangled name in the library's dynamic symbols and none of those it does not provide; a
// second process refused while one holds the engine; the engine's start-up; and the answers of
// the engine-wide and device entries to bad identifiers, empty slots and bad arguments.
#include <gmock/gmock.h>

#include <cstdio>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "halvo/entry/HalvoExports.h"
#include "halvo/sim/HalvoScanner.h"
#include "support/ChildProcess.h"
#include "support/engine/EngineHost.h"

namespace sorvel::test {
namespace {

// The names the engine exports, from the parameter types of its functions: the Windows build's
// 32-bit "unsigned long int" and "long" are uint32_t (j) and int32_t (i) here, HWND the pointer
// to HWND__.
const char* const kExports[] = {
    "_Z10devfunc001Pch",
    "_Z10devfunc003jPch",
    "_Z10devfunc105jPj",
    "_Z10devfunc004Pj",
    "_Z10devfunc005Pci",
    "_Z10devfunc006jPj",
    "_Z10devfunc007jPci",
    "_Z10devfunc008jPj",
    "_Z10devfunc009jPci",
    "_Z10devfunc010jPj",
    "_Z10devfunc011jPci",
    "_Z10devfunc012jPch",
    "_Z10devfunc071PA11_cjPj",
    "_Z10devfunc017jPi",
    "_Z10devfunc020jj",
    "_Z10devfunc025j17_DeviceParameters",
    "_Z10devfunc026jP17_DeviceParameters",
    "_Z10devfunc080jjPvj",
    "_Z10devfunc081jjPjPvS_",
    "_Z10devfunc061jjjji",
    "_Z10devfunc062jjjjPi",
    "_Z10devfunc068jjjjPi",
    "_Z10devfunc069jPi",
    "_Z10devfunc070jPcj",
    "_Z10devfunc104ji",
    "_Z10devfunc027jPj",
    "_Z10devfunc028jPci",
    "_Z10devfunc029PcP6HWND__j",
    "_Z10devfunc030j",
    "_Z10devfunc031j",
    "_Z10devfunc032j",
    "_Z10devfunc033jPi",
    "_Z10devfunc065jPi",
    "_Z10devfunc034j",
    "_Z10devfunc035j",
    "_Z10devfunc037jjh",
    "_Z10devfunc038jjPj",
    "_Z10devfunc039jPcj",
    "_Z10devfunc100jjPcjS_jS_j",
    "_Z10devfunc063jjPj",
    "_Z10devfunc064jjj",
    "_Z10devfunc040jPhPcjii",
    "_Z10devfunc076jPhPc",
    "_Z10devfunc044jiii",
    "_Z10devfunc066jjPj",
    "_Z10devfunc067jj",
    "_Z10devfunc053jjPvj",
    "_Z10devfunc058jjjPv",
    "_Z10devfunc059jjjPv",
    "_Z10devfunc060jjPcS_j",
    "_Z10devfunc090PFvPcE",
    "_Z6svc000v",
    "_Z6svc001v",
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
    "_Z3f16jPj",
    "_Z3f17jPj",
    "_Z3f18jhPiS_S_",
    "_Z3f19j",
    "_Z3f28jPj",
    "_Z3f37jPdjPj",
    "_Z2f1j",
    "_Z3f15jPj",
    "_Z3f22jijPhj",
    "_Z3f23jjPhj",
    "_Z3f24jPj",
    "_Z3f25jPj",
    "_Z3f26jPj",
    "_Z3f27jPj",
    "_Z3f31jjPPh",
    "_Z3f38ji",
    "_Z3f39jPi",
    "_Z3f39jPhh",
    "_Z3f40jii",
    "_Z3f41jPcPiS_S0_S0_",
    "_Z3f42ji",
    "_Z3f43jPi",
    "_Z3f44jj",
    "_Z3f45jiPhj",
    "_Z3f49jPc",
    "_Z3f50j",
    "_Z3f51jjPhPj",
    "_Z3f51jhPii",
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
    "_Z4f133jttPhj",
    "_Z10devfunc041jj11tagLOGFONTAPcjS0_jj",
};

// The family's device exports this engine does not provide, under any parameter types.
const char* const kNotProvided[] = {"devfunc016", "devfunc018", "devfunc019", "devfunc021", "devfunc022",
                                    "devfunc023", "devfunc024", "devfunc036", "devfunc049", "devfunc050",
                                    "devfunc051", "devfunc075", "devfunc082", "devfunc083", "devfunc084",
                                    "devfunc085", "devfunc102", "devfunc103", "devfunc106"};

TEST(HalvoExports, AreTheListedNamesAndNoneOfTheExportsNotProvided) {
    const std::set<std::string> symbols = EngineHost::DynamicSymbols(SORVEL_HV_ENGINE);
    ASSERT_FALSE(symbols.empty());
    for (const char* name : kExports) EXPECT_TRUE(symbols.count(name)) << "missing " << name;
    for (const std::string& symbol : symbols)
        for (const char* absent : kNotProvided)
            EXPECT_NE(symbol.rfind(std::string("_Z10") + absent, 0), 0u) << "exported " << symbol;
    size_t entries = 0;
    for (const std::string& symbol : symbols) entries += symbol.rfind("_Z", 0) == 0;
    EXPECT_EQ(entries, std::size(kExports)) << "an export that is not on the list";
}

class HalvoEngine : public EngineHost {
protected:
    HalvoEngine() { enginePath_ = SORVEL_HV_ENGINE; }
};

TEST_F(HalvoEngine, ASecondProcessIsRefusedWhileOneHoldsTheEngine) {
    WriteFile(folders_.Data() + "/Corvan/LOGF.DATA", "[LOG]\n");
    Load();
    EXPECT_EQ(RunChild({"load-library", SORVEL_HV_ENGINE}), 5);
    EXPECT_NE(ReadFile(folders_.Data() + "/Corvan/SorvelAPI.LOG").find("HvEngine multiple instance refused"),
              std::string::npos);
    Unload();
    EXPECT_EQ(RunChild({"load-library", SORVEL_HV_ENGINE}), 0) << "the lock goes with the engine";
}

TEST_F(HalvoEngine, StartsItsDriverListsNoScannerAndCleansUpOnce) {
    Load();
    EXPECT_EQ(Entry<decltype(&svc000)>("svc000")(), 1);
    EXPECT_TRUE(Logged("Halvo WaitForStartup End (ret=1,"));
    char list[32][11] = {};
    uint32_t found = 7;
    const auto getDeviceList = Entry<decltype(&devfunc071)>("devfunc071");
    EXPECT_EQ(getDeviceList(list, 32, &found), 1);
    EXPECT_EQ(found, 0u);
    // A list of more than 32 entries is refused, and nothing is listed.
    found = 7;
    EXPECT_EQ(getDeviceList(list, 33, &found), 0);
    EXPECT_EQ(ApiError(), 12u);
    EXPECT_EQ(found, 7u);
    EXPECT_TRUE(Logged("ApiGetDeviceList: The engine can detect up to 32 devices"));
    EXPECT_EQ(getDeviceList(nullptr, 4, &found), 0);
    EXPECT_EQ(getDeviceList(list, 4, nullptr), 0);

    const auto cleanUp = Entry<decltype(&svc001)>("svc001");
    cleanUp();
    ClearLog();
    cleanUp();
    EXPECT_TRUE(Logged("Halvo Exit Begin (0)"));
}

// A start-up makes its device in the first slot whether or not its scanner is there yet; a
// shut-down of an identifier out of range or of an empty slot is refused.
TEST_F(HalvoEngine, StartsADeviceInTheFirstSlotAndRefusesAShutDownOfAnEmptySlot) {
    WriteUserHive(folders_, {{"Software\\Corvan\\SorvelApi\\HvEngine\\Micr+Ocr",
                              {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
    Load();
    ASSERT_EQ(Entry<decltype(&svc000)>("svc000")(), 1);
    char serial[] = "000000001";
    EXPECT_EQ(Entry<decltype(&devfunc029)>("devfunc029")(serial, nullptr, 0x400), 1u);
    EXPECT_TRUE(Logged("ApiStartUp: DevID 1"));
    // The recognition engines the start-up loaded go with the last device's shut-down, their
    // loading thread joined, not left running into the engine's unload.
    ClearLog();
    const auto shutDown = Entry<decltype(&devfunc030)>("devfunc030");
    EXPECT_EQ(shutDown(1), 1);
    EXPECT_TRUE(Logged("-OCR-VarnekLoadThread completed"));
    for (const auto& [id, error] : {std::pair{0u, 10u}, {33u, 10u}, {1u, 11u}, {32u, 11u}}) {
        EXPECT_EQ(shutDown(id), 0) << id;
        EXPECT_EQ(ApiError(), error) << id;
    }
    ClearLog();
    Entry<decltype(&svc001)>("svc001")();
    EXPECT_TRUE(Logged("Halvo Exit Begin (1)"));
}

TEST_F(HalvoEngine, KeepsAnApiErrorThroughLaterSuccessesAndGivesItsTextToABufferOf256) {
    Load();
    EXPECT_EQ(Entry<decltype(&devfunc030)>("devfunc030")(0), 0);
    char version[64] = {};
    EXPECT_EQ(Entry<decltype(&devfunc001)>("devfunc001")(version, sizeof version), 1);
    EXPECT_EQ(std::string(version).rfind("Halvo Engine Ver. ", 0), 0u) << version;
    EXPECT_EQ(ApiError(), 10u);
    EXPECT_EQ(ApiError(), 10u);

    const auto text = Entry<decltype(&devfunc005)>("devfunc005");
    char buffer[256] = {};
    EXPECT_EQ(text(buffer, 256), 1);
    EXPECT_STREQ(buffer, "API Error: Invalid Device ID");
    // Too small a buffer is itself an invalid parameter.
    EXPECT_EQ(text(buffer, 255), 0);
    EXPECT_EQ(ApiError(), 12u);
    EXPECT_EQ(text(nullptr, 256), 0);
    EXPECT_EQ(Entry<decltype(&devfunc004)>("devfunc004")(nullptr), 0);
}

// The requests a simulated scanner received, in their order, as {request, wValue, wIndex}.
std::vector<std::array<uint32_t, 3>> RequestsOf(sim::ScannerModel& model) {
    return model.Inspect([](sim::CommonState& state) {
        std::vector<std::array<uint32_t, 3>> seen;
        for (const sim::ControlRecord& r : state.requests)
            seen.push_back({r.setup.bRequest, r.setup.wValue, r.setup.wIndex});
        return seen;
    });
}

struct AttachCase {
    uint32_t disablePowerSaving;
    uint32_t operationsFlags;
};

class HalvoAttach : public HalvoEngine, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(HalvoAttach, PreparesEveryHalvoScannerAndListsItsSerialNumber) {
    WriteUserHive(folders_, {{"Software\\Corvan\\SorvelApi\\HvEngine\\Firmware",
                              {{"DisablePowerSaving", GetParam().disablePowerSaving}}}});
    sim::Simulator& bus = sim::Simulator::Instance();
    bus.Attach(sim::kHalvoScanner, 7);
    bus.Attach(sim::kHalvoFullSpeedScanner, 123456790);
    Attach(123456789);  // a Quirn scanner: another engine's
    Load();
    EXPECT_THAT(StartAndList(2), ::testing::UnorderedElementsAre("000000007", "123456790"));
    for (const auto& model : bus.Attached()) {
        if (std::string(model->Description().family) != "HV") continue;
        SCOPED_TRACE(model->SerialNumber());
        // Reset, then the operations flags, then the manufacturing block's request.
        const std::vector<std::array<uint32_t, 3>> requests = RequestsOf(*model);
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[0], (std::array<uint32_t, 3>{96, GetParam().operationsFlags, 0}));
        EXPECT_EQ(requests[1], (std::array<uint32_t, 3>{211, 0, 0}));
        // The whole manufacturing block was taken: nothing of it is left for the next read.
        EXPECT_EQ(model->Inspect([](sim::CommonState& state) { return state.bulkIn.size(); }), 0u);
    }
    Entry<decltype(&svc001)>("svc001")();
}

INSTANTIATE_TEST_SUITE_P(PowerSaving, HalvoAttach, ::testing::Values(AttachCase{0, 0x77}, AttachCase{1, 0x7F}));

// Every device entry called with null pointers and zeros: for an identifier out of range API
// error 10, for an empty slot 11, never a crash.
struct DeviceCall {
    const char* name;
    std::function<int64_t(const HalvoEngine&, uint32_t)> call;
};

template <auto Function, typename... A>
DeviceCall Call(const char* name, A... args) {
    return {name, [=](const HalvoEngine& host, uint32_t id) -> int64_t {
                return host.Entry<decltype(Function)>(name)(id, args...);
            }};
}

const DeviceCall kDeviceCalls[] = {
    Call<&devfunc003>("devfunc003", static_cast<char*>(nullptr), static_cast<unsigned char>(0)),
    Call<&devfunc105>("devfunc105", static_cast<uint32_t*>(nullptr)),
    Call<&devfunc006>("devfunc006", static_cast<uint32_t*>(nullptr)),
    Call<&devfunc007>("devfunc007", static_cast<char*>(nullptr), 0),
    Call<&devfunc008>("devfunc008", static_cast<uint32_t*>(nullptr)),
    Call<&devfunc009>("devfunc009", static_cast<char*>(nullptr), 0),
    Call<&devfunc010>("devfunc010", static_cast<uint32_t*>(nullptr)),
    Call<&devfunc011>("devfunc011", static_cast<char*>(nullptr), 0),
    Call<&devfunc012>("devfunc012", static_cast<char*>(nullptr), static_cast<unsigned char>(0)),
    Call<&devfunc017>("devfunc017", static_cast<int*>(nullptr)),
    Call<&devfunc020>("devfunc020", 0u),
    Call<&devfunc025>("devfunc025", _DeviceParameters{}),
    Call<&devfunc026>("devfunc026", static_cast<_DeviceParameters*>(nullptr)),
    Call<&devfunc080>("devfunc080", 0u, static_cast<void*>(nullptr), 0u),
    Call<&devfunc081>("devfunc081", 0u, static_cast<uint32_t*>(nullptr), static_cast<void*>(nullptr),
                      static_cast<uint32_t*>(nullptr)),
    Call<&devfunc061>("devfunc061", 0u, 0u, 0u, 0),
    Call<&devfunc062>("devfunc062", 0u, 0u, 0u, static_cast<int*>(nullptr)),
    Call<&devfunc068>("devfunc068", 0u, 0u, 0u, static_cast<int*>(nullptr)),
    Call<&devfunc069>("devfunc069", static_cast<int*>(nullptr)),
    Call<&devfunc070>("devfunc070", static_cast<char*>(nullptr), 0u),
    Call<&devfunc104>("devfunc104", 0),
    Call<&devfunc027>("devfunc027", static_cast<uint32_t*>(nullptr)),
    Call<&devfunc028>("devfunc028", static_cast<char*>(nullptr), 0),
    Call<&devfunc030>("devfunc030"),
    Call<&devfunc031>("devfunc031"),
    Call<&devfunc032>("devfunc032"),
    Call<&devfunc033>("devfunc033", static_cast<int*>(nullptr)),
    Call<&devfunc065>("devfunc065", static_cast<int*>(nullptr)),
    Call<&devfunc034>("devfunc034"),
    Call<&devfunc035>("devfunc035"),
    Call<&devfunc037>("devfunc037", 0u, static_cast<unsigned char>(0)),
    Call<&devfunc038>("devfunc038", 0u, static_cast<uint32_t*>(nullptr)),
    Call<&devfunc039>("devfunc039", static_cast<char*>(nullptr), 0u),
    Call<&devfunc100>("devfunc100", 0u, static_cast<char*>(nullptr), 0u, static_cast<char*>(nullptr), 0u,
                      static_cast<char*>(nullptr), 0u),
    Call<&devfunc063>("devfunc063", 0u, static_cast<uint32_t*>(nullptr)),
    Call<&devfunc064>("devfunc064", 0u, 0u),
    Call<&devfunc040>("devfunc040", static_cast<unsigned char*>(nullptr), static_cast<char*>(nullptr), 0u, 0, 0),
    Call<&devfunc076>("devfunc076", static_cast<unsigned char*>(nullptr), static_cast<char*>(nullptr)),
    Call<&devfunc044>("devfunc044", 0, 0, 0),
    Call<&devfunc066>("devfunc066", 0u, static_cast<uint32_t*>(nullptr)),
    Call<&devfunc067>("devfunc067", 0u),
    Call<&devfunc053>("devfunc053", 0u, static_cast<void*>(nullptr), 0u),
    Call<&devfunc058>("devfunc058", 0u, 0u, static_cast<void*>(nullptr)),
    Call<&devfunc059>("devfunc059", 0u, 0u, static_cast<void*>(nullptr)),
    Call<&devfunc060>("devfunc060", 0u, static_cast<char*>(nullptr), static_cast<char*>(nullptr), 0u),
    Call<&f2>("f2", static_cast<unsigned char*>(nullptr), 0u),
    Call<&f3>("f3", static_cast<unsigned char*>(nullptr), 4u),
    Call<&f4>("f4", static_cast<int*>(nullptr), 0u),
    Call<&f5>("f5", 0),
    Call<&f6>("f6", 0u, static_cast<unsigned char*>(nullptr), 0u),
    Call<&f7>("f7", 0u, static_cast<unsigned char*>(nullptr), 0u),
    Call<&f8>("f8", 0u, 0, 0, 0u),
    Call<&f9>("f9", 0u),
    Call<&f10>("f10", 0u),
    Call<&f11>("f11"),
    Call<&f12>("f12", 0u, 0u),
    Call<&f13>("f13", 0u, static_cast<uint32_t*>(nullptr)),
    Call<&f14>("f14", 0u, static_cast<uint32_t*>(nullptr)),
    Call<&f16>("f16", static_cast<uint32_t*>(nullptr)),
    Call<&f17>("f17", static_cast<uint32_t*>(nullptr)),
    Call<&f18>("f18", static_cast<unsigned char>(0), static_cast<int32_t*>(nullptr), static_cast<int32_t*>(nullptr),
               static_cast<int32_t*>(nullptr)),
    Call<&f19>("f19"),
    Call<&f28>("f28", static_cast<uint32_t*>(nullptr)),
    Call<&f37>("f37", static_cast<double*>(nullptr), 0u, static_cast<uint32_t*>(nullptr)),
    Call<&f1>("f1"),
    Call<&f15>("f15", static_cast<uint32_t*>(nullptr)),
    Call<&f22>("f22", 0, 0u, static_cast<unsigned char*>(nullptr), 0u),
    Call<&f23>("f23", 0u, static_cast<unsigned char*>(nullptr), 0u),
    Call<&f24>("f24", static_cast<uint32_t*>(nullptr)),
    Call<&f25>("f25", static_cast<uint32_t*>(nullptr)),
    Call<&f26>("f26", static_cast<uint32_t*>(nullptr)),
    Call<&f27>("f27", static_cast<uint32_t*>(nullptr)),
    Call<&f31>("f31", 1u, static_cast<unsigned char**>(nullptr)),
    Call<&f38>("f38", 0),
    Call<static_cast<int (*)(uint32_t, int*)>(&f39)>("f39", static_cast<int*>(nullptr)),
    Call<static_cast<int (*)(uint32_t, unsigned char*, unsigned char)>(&f39)>(
        "f39 records", static_cast<unsigned char*>(nullptr), static_cast<unsigned char>(0)),
    Call<&f40>("f40", 0, 0),
    Call<&f41>("f41", static_cast<char*>(nullptr), static_cast<int*>(nullptr), static_cast<char*>(nullptr),
               static_cast<int*>(nullptr), static_cast<int*>(nullptr)),
    Call<&f42>("f42", 0),
    Call<&f43>("f43", static_cast<int*>(nullptr)),
    Call<&f44>("f44", 0u),
    Call<&f45>("f45", 0, static_cast<unsigned char*>(nullptr), 0u),
    Call<&f49>("f49", static_cast<char*>(nullptr)),
    Call<&f50>("f50"),
    Call<static_cast<int (*)(uint32_t, uint32_t, unsigned char*, uint32_t*)>(&f51)>(
        "f51", 0u, static_cast<unsigned char*>(nullptr), static_cast<uint32_t*>(nullptr)),
    Call<static_cast<int (*)(uint32_t, unsigned char, int32_t*, int)>(&f51)>(
        "f51 values", static_cast<unsigned char>(0), static_cast<int32_t*>(nullptr), 0),
    Call<&f52>("f52", static_cast<unsigned char*>(nullptr), static_cast<uint32_t*>(nullptr)),
    Call<&f53>("f53", static_cast<unsigned char*>(nullptr), 0u),
    Call<&f86>("f86", 0u, 0u),
    Call<&f87>("f87", static_cast<unsigned char*>(nullptr), static_cast<unsigned char>(0),
               static_cast<unsigned char>(0)),
    Call<&f88>("f88"),
    Call<&f104>("f104"),
    Call<&f105>("f105", 0u, static_cast<void*>(nullptr), 0u),
    Call<&f106>("f106", 0u, static_cast<void*>(nullptr), 0u),
    Call<&f107>("f107", 0u, static_cast<void*>(nullptr), 0u),
    Call<&f108>("f108", 0u),
    Call<&f109>("f109", static_cast<unsigned char>(0), static_cast<uint32_t*>(nullptr), 0u),
    Call<&f110>("f110", static_cast<uint32_t*>(nullptr), 0u, 0),
    Call<&f111>("f111", 0u, static_cast<void*>(nullptr), 0u),
    Call<&f112>("f112", static_cast<uint32_t*>(nullptr), 0u, static_cast<uint32_t*>(nullptr),
                static_cast<uint32_t*>(nullptr)),
    Call<&f113>("f113", static_cast<uint32_t*>(nullptr), 0u),
    Call<&f133>("f133", static_cast<uint16_t>(0), static_cast<uint16_t>(0), static_cast<unsigned char*>(nullptr), 0u),
};

TEST_F(HalvoEngine, EveryDeviceEntryRefusesABadIdentifierAndAnEmptySlot) {
    Load();
    for (const DeviceCall& row : kDeviceCalls) {
        SCOPED_TRACE(row.name);
        for (const auto& [id, error] : {std::pair{0u, 10u}, {33u, 10u}, {0xFFFFFFFFu, 10u}, {1u, 11u}, {32u, 11u}}) {
            ClearLog();
            EXPECT_EQ(row.call(*this, id), 0) << id;
            EXPECT_EQ(ApiError(), error) << id;
            EXPECT_TRUE(Logged(error == 10u ? "Invalid Device ID " + std::to_string(id) : "Invalid device object"))
                << id;
        }
    }
}

}  // namespace
}  // namespace sorvel::test
