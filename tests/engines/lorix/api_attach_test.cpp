// The Lorix engine as a host reaches it through the device API library: bound as engine type
// 0 beside the Quirn engine, its USB driver thread loads the program of each new simulated
// Lorix scanner's USB controller as the scanner's model needs, and the scanner is listed by its
// serial number once its controller runs the program.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lorix/sim/LorixScanner.h"
#include "sim/Simulator.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

using ::testing::UnorderedElementsAreArray;

class LorixThroughTheApi : public ScannerHost {
protected:
    // The Lorix scanners listed, by serial number.
    std::vector<std::string> LorixListed(size_t count) {
        std::vector<std::string> serials;
        for (const _DeviceListStruct& entry : ListDevices(count))
            if (entry.engineType == EngineTypeLorix) serials.push_back(entry.serialNumber);
        return serials;
    }
    template <typename F>
    static auto Inspect(uint32_t serial, F&& f) {
        return sim::Simulator::Instance().FindSerial(serial)->Inspect(std::forward<F>(f));
    }
    // The link frames of request 19 that the scanner received since it came on the bus.
    static size_t StatusQueries(uint32_t serial) {
        return Inspect(serial, [](sim::LorixState& s) {
            return std::count_if(s.requests.begin(), s.requests.end(), [](const sim::ControlRecord& r) {
                return r.setup.bRequest == 19 && r.data.size() > 4 && r.data[3] == 0x02 && r.data[4] == 0x01;
            });
        });
    }
};

TEST_F(LorixThroughTheApi, IsBoundBesideTheQuirnEngine) {
    Plug(123456789, 0);
    const auto list = ListDevices(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].engineType, EngineTypeQuirn);
    EXPECT_EQ(Logged("libLxEngine.so loaded"), 1u);
    EXPECT_EQ(Logged("Lorix WaitForStartup End (ret=1"), 1u);
}

TEST_F(LorixThroughTheApi, AnEmptyControllerGetsTheLorixProgramAndTheScannerIsListedAsProduct2) {
    sim::Simulator::Instance().Attach(sim::kLorixScanner, 42);
    EXPECT_THAT(LorixListed(1), UnorderedElementsAreArray({"000000042"}));
    // The RAM loader started, then the program, which enumerated the controller anew.
    EXPECT_EQ(Inspect(42, [](sim::LorixState& s) { return s.productId; }), 2u);
    EXPECT_EQ(Inspect(42, [](sim::LorixState& s) { return s.programStarts; }), 2u);
    // Product 1 is downloaded at once, after a plain reset; product 2 then answers 3.8.5.4.
    EXPECT_EQ(Logged("New Device Fw ver."), 1u);
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] WDU_ResetDevice(0) on 0x"), 1u);
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] LX FW download succesfully on 0x"), 1u);
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] Unique ID assigned: 1"), 1u);
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] Serial number: 000000042"), 1u);
}

TEST_F(LorixThroughTheApi, AScannerPluggedInWhileTheHostListsIsListedOnceItsProgramRuns) {
    EXPECT_TRUE(ListDevices().empty());
    sim::Simulator::Instance().Attach(sim::kLorixScanner, 43);
    // The host goes on listing while the driver thread loads the program and the controller
    // enumerates anew.
    EXPECT_THAT(LorixListed(1), UnorderedElementsAreArray({"000000043"}));
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] Unique ID assigned: 1"), 1u);
}

// Each model as the driver thread prepares it.
struct ModelCase {
    const char* name;
    const sim::ScannerDescription* description;
    size_t lorixDownloads;  // of the Lorix program
    size_t otherDownloads;  // of the other maker's program (after a hard reset)
    size_t statusQueries;   // after the scanner enumerated as product 2
};

class LorixModels : public LorixThroughTheApi, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(LorixModels, AreListedWithTheProgramTheirModelNeeds) {
    const ModelCase& c = GetParam();
    sim::Simulator::Instance().Attach(*c.description, 77);
    EXPECT_THAT(LorixListed(1), UnorderedElementsAreArray({"000000077"}));
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] Downloading FW on 0x"), c.lorixDownloads);
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] Attached Device is MyLorix. FW Downloading"), c.otherDownloads);
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] KVX FW download succesfully on 0x"), c.otherDownloads);
    EXPECT_EQ(Inspect(77, [](sim::LorixState& s) { return s.hardResets; }), c.otherDownloads);
    EXPECT_EQ(StatusQueries(77), c.statusQueries);
    EXPECT_EQ(Logged("[ThreadFunction(Lorix)] Unique ID assigned: 1"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lorix, LorixModels,
                         ::testing::Values(
                             // Second generation: 2.6.1.0 after the download, listed without a status query.
                             ModelCase{"SecondGeneration", &sim::kLorixGeneration2Scanner, 1, 0, 0},
                             // Already running the Lorix program: left alone, its status read.
                             ModelCase{"Running", &sim::kLorixRunningScanner, 0, 0, 1},
                             // Running the other maker's program (status bit 30 clear): that maker's program again.
                             ModelCase{"OtherProgram", &sim::kLorixOtherProgramScanner, 0, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LorixThroughTheApi, AScannerOnAnotherInterfaceIsNotTaken) {
    sim::ScannerDescription otherInterface = sim::kLorixRunningScanner;
    otherInterface.interfaceNumber = 1;
    sim::Simulator::Instance().Attach(otherInterface, 500);
    sim::Simulator::Instance().Attach(sim::kLorixRunningScanner, 501);
    EXPECT_THAT(LorixListed(1), UnorderedElementsAreArray({"000000501"}));
    EXPECT_FALSE(Eventually([&] { return ListDevices().size() > 1; }, 2000));
    // It was never queried.
    EXPECT_TRUE(Inspect(500, [](sim::LorixState& s) { return s.requests.empty(); }));
}

}  // namespace
}  // namespace sorvel::test
