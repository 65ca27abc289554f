// The Lorix family's attach through the device API library, one row per fault the simulated
// Lorix scanner offers at attach: its controller refusing the program, a query stalled, a
// query not answered. Through each, the scanner is listed exactly once by its serial number
// once its controller runs the Lorix program, and again after it is plugged out and in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lorix/protocol/LorixUsb.h"
#include "lorix/sim/LorixScanner.h"
#include "sim/Simulator.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 424242;
constexpr uint32_t kOther = 515151;

enum class AttachFault { None, FailedDownload, Stall, NoReply };

struct Row {
    const char* name;
    const sim::ScannerDescription* description;
    AttachFault fault;
    const char* line;  // the driver thread's line of the fault; null: none
};

const Row kRows[] = {
    {"none", &sim::kLorixScanner, AttachFault::None, nullptr},
    {"failed_download", &sim::kLorixScanner, AttachFault::FailedDownload,
     "[ThreadFunction(Lorix)] FW downloaded unsuccesfully after 2 tries"},
    // The version's reply stalled or not sent: the scanner is given the Lorix program afresh.
    {"stall", &sim::kLorixRunningScanner, AttachFault::Stall,
     "[ThreadFunction(Lorix)] FW Version failed. Download brand new FW"},
    {"no_reply", &sim::kLorixRunningScanner, AttachFault::NoReply,
     "[ThreadFunction(Lorix)] FW Version failed. Download brand new FW"},
};

class LorixAttach : public ScannerHost, public ::testing::WithParamInterface<Row> {
protected:
    size_t TimesListed(const std::string& serial) {
        const auto list = ListDevices();
        return std::count_if(list.begin(), list.end(), [&](const _DeviceListStruct& e) {
            return e.engineType == EngineTypeLorix && serial == e.serialNumber;
        });
    }
};

TEST_P(LorixAttach, TheScannerIsListedOnceThroughTheFault) {
    const Row& row = GetParam();
    const std::string serial = "000" + std::to_string(kSerial);
    auto& bus = sim::Simulator::Instance();
    const uint64_t id = bus.Attach(*row.description, kSerial);
    // Planned before the engine loads: the driver thread meets it at its first scan.
    const auto scanner = bus.Find(id);
    switch (row.fault) {
        case AttachFault::None: break;
        case AttachFault::FailedDownload:
            scanner->Inspect([](sim::LorixState& s) { return s.ramRefusesWrites = true; });
            break;
        case AttachFault::Stall:
            scanner->Faults().Add({sim::FaultTarget::ControlIn(lorix::kRequestLinkIn), {sim::FaultKind::Stall}});
            break;
        case AttachFault::NoReply:
            scanner->Faults().Add({sim::FaultTarget::ControlIn(lorix::kRequestLinkIn), {sim::FaultKind::Timeout}});
            break;
    }
    if (row.fault == AttachFault::FailedDownload) {
        EXPECT_EQ(TimesListed(serial), 0u);  // the engine loads
        ASSERT_TRUE(Eventually([&] { return Logged(row.line) == 1; }, 60000));
        EXPECT_EQ(Logged("[ThreadFunction(Lorix)] attempt 1 of downloading firmware on 0x"), 1u);
        EXPECT_EQ(Logged("[ThreadFunction(Lorix)] attempt 2 of downloading firmware on 0x"), 1u);
        EXPECT_EQ(TimesListed(serial), 0u);
        // The controller mended, the next attach's scan takes the scanner up again.
        scanner->Inspect([](sim::LorixState& s) { return s.ramRefusesWrites = false; });
        bus.Attach(sim::kLorixRunningScanner, kOther);
        ListDevices(2);
    } else {
        ListDevices(1);
        if (row.line) {
            EXPECT_EQ(Logged(row.line), 1u);
        }
    }
    EXPECT_EQ(TimesListed(serial), 1u);
    // Plugged out and in again, it is listed again, once.
    bus.Detach(bus.FindSerial(kSerial)->Id());
    ASSERT_TRUE(Eventually([&] { return TimesListed(serial) == 0; }, 10000));
    bus.Attach(sim::kLorixScanner, kSerial);
    ASSERT_TRUE(Eventually([&] { return TimesListed(serial) == 1; }, 60000));
    EXPECT_FALSE(Eventually([&] { return TimesListed(serial) > 1; }, 2000));
}

INSTANTIATE_TEST_SUITE_P(Faults, LorixAttach, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::test
