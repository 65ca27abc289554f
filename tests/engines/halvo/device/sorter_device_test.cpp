// The Halvo device object over the framework's device core, on a simulated scanner in virtual
// time: its identity with or without a serial number, its rotation reserve, its polling step
// that takes the scanner to the parameters state, the exceptions it raises through the core,
// and the one answer of each operation that a run drives before the engine provides it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HalvoDeviceBench.h"
#include "device/DeviceState.h"
#include "halvo/device/SorterDevice.h"
#include "halvo/protocol/StatusBits.h"
#include "halvo/sim/HalvoScannerState.h"
#include "pipeline/BufferManager.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

class HalvoSorterDeviceTest : public HalvoDeviceBench {
protected:
    HalvoSorterDeviceTest() { services_.params = &params_; }

    std::unique_ptr<halvo::CSorterDevice> Make(const char* serial) {
        return std::make_unique<halvo::CSorterDevice>(serial, services_);
    }
    // Runs the device's polling step every 25 ms of virtual time until `ready` holds.
    static bool StepUntil(halvo::CSorterDevice& device, const std::function<bool()>& ready, uint64_t ms = 30000) {
        const uint64_t end = platform::NowMs() + ms;
        while (!ready()) {
            if (platform::NowMs() >= end) return false;
            device.PollingUSB();
            Sleep(25);
        }
        return true;
    }

    RegistryParams params_;
    EngineServices services_;
    LogCapture log_;
};

TEST_F(HalvoSorterDeviceTest, ReachesTheParametersStateThroughItsPollingStep) {
    Plug(sim::kHalvoScanner, 123456789);
    auto device = Make("123456789");
    EXPECT_NE(device->RotationReserve(), nullptr);
    EXPECT_TRUE(log_.Has("MESS", "-Rotate Buff Reserve, successful"));
    ASSERT_TRUE(StepUntil(*device, [&] { return device->GetDeviceState() == kDeviceStateChangeParameters; }));
    EXPECT_TRUE(device->IsConnected());
    EXPECT_EQ(device->MaxPacketSize(), 512u);
    EXPECT_EQ(device->FirmwareVersion(), sim::kHalvoScanner.firmwareVersion);
    EXPECT_EQ(device->GetDeviceError(), kDeviceErrorNone) << "the start-up leaves no device error";
}

// At each connection the device reads the three motor-control tables of the scanner's flash
// parameters (request 253, wValue the table, 64 bytes) and keeps their words, reads the CIS
// values (request 80, 18 bytes), and runs the front sensor's offset calibration (dark CIS
// blocks, request 232) at its first connection and at one after AutoCalibFrequency, not sooner.
TEST_F(HalvoSorterDeviceTest, AtConnectionReadsTheMotorTablesAndCalibratesWhenDue) {
    params_.AutoCalibEnable = 1;
    params_.AutoCalibFrequencyMs = 30 * 60000;
    const auto setTables = [](sim::CommonState& s) {
        auto& tables = static_cast<sim::HalvoScannerState&>(s).motorTables;
        tables[0][0] = 40;                           // P1.StartPWM
        tables[0][12] = 0xD2, tables[0][13] = 0x04;  // P1.FullSpeed, 1234
        tables[0][56] = 0x15;                        // switches: P1.StopAfter, FlipScanner, not from the front nip
        tables[1][16] = 9;                           // Kp 1
        tables[2][20] = 77;                          // P2.StopPulses Return
        s.requests.clear();
    };
    const auto requests = [&](uint64_t id, uint8_t request) {
        return Scanner(id, [&](sim::CommonState& s) {
            std::vector<uint16_t> values;
            for (const sim::ControlRecord& r : s.requests)
                if (r.setup.bRequest == request) values.push_back(r.setup.wValue);
            return values;
        });
    };
    uint64_t id = Plug(sim::kHalvoScanner, 123456789);
    Scanner(id, setTables);
    auto device = Make("123456789");
    const auto connected = [&] { return device->GetDeviceState() == kDeviceStateChangeParameters; };
    ASSERT_TRUE(StepUntil(*device, connected));
    EXPECT_EQ(requests(id, 253), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_FALSE(requests(id, 80).empty());
    EXPECT_FALSE(requests(id, 232).empty()) << "the first connection calibrates";
    EXPECT_TRUE(device->Calibration().OffsetsCalibrated());
    EXPECT_EQ(device->Calibration().Offsets()[0], 5) << "the simulated front sensor clears at offset 5";
    EXPECT_EQ(device->GetDeviceError(), kDeviceErrorNone);
    const std::vector<LogCapture::Line> trace = log_.Matching("-MOTOR CONTROL PARAMS");
    ASSERT_EQ(trace.size(), 1u);
    for (const char* value : {"\nP1.StartPWM          40\n", "\nP1.FullSpeed         1234\n",
                              "\nP1.StopAfter         1\n", "\nP2.StopAfter         0\n", "\nFlipScanner          1\n",
                              "\nP1.StopFromFrontNip  0\n", "\nKp 1                 9\n", "\nP2.StopPulses Return 77"})
        EXPECT_NE(trace[0].text.find(value), std::string::npos) << value;

    // Ten minutes later the scanner connects again without a calibration; after half an hour with one.
    for (const auto& [afterMs, calibrates] : {std::pair{10 * 60000u, false}, {21 * 60000u, true}}) {
        SCOPED_TRACE(afterMs);
        Unplug(id);
        ASSERT_TRUE(StepUntil(*device, [&] { return !device->IsConnected(); }));
        Sleep(afterMs);
        id = Plug(sim::kHalvoScanner, 123456789);
        Scanner(id, setTables);
        ASSERT_TRUE(StepUntil(*device, connected, 60000));
        EXPECT_EQ(requests(id, 253).size(), 3u);
        EXPECT_EQ(!requests(id, 232).empty(), calibrates);
    }
}

// Without a serial number the device takes the first scanner and its number, and keeps
// asking for the first scanner by the text "0".
TEST_F(HalvoSorterDeviceTest, WithoutASerialNumberTakesTheFirstScannersOwn) {
    Plug(sim::kHalvoScanner, 987654321);
    auto device = Make(nullptr);
    EXPECT_STREQ(device->SerialNumber(), "0");
    EXPECT_FALSE(device->SerialGiven());
    EXPECT_EQ(device->LogSerial(), 0u);
    ASSERT_TRUE(StepUntil(*device, [&] { return device->IsConnected(); }));
    EXPECT_EQ(device->LogSerial(), 987654321u);
    EXPECT_STREQ(device->SerialNumber(), "0");
}

TEST_F(HalvoSorterDeviceTest, ExceptionsGoThroughTheCore) {
    auto device = Make("7");
    device->SignalSoftwareOverload(0, 0, 5);
    EXPECT_EQ(device->GetDeviceError(), kDeviceErrorSoftwareOverload);
    EXPECT_TRUE(device->Feeding().stopRequest) << "a software overload stops the run";
    EXPECT_TRUE(device->Feeding().errorStop);
    EXPECT_EQ(log_.Matching("-OVERLOAD ID 5").size(), 1u);

    device->SetDeviceError(kDeviceErrorNone, __LINE__);
    device->Feeding().stopRequest = false;
    device->SignalException(kDeviceErrorFullPocket, 0, -1, nullptr);
    EXPECT_EQ(device->GetDeviceError(), kDeviceErrorFullPocket);
    EXPECT_FALSE(device->Feeding().stopRequest) << "a signalled exception does not stop the run";
    EXPECT_EQ(device->SetDeviceError(kMaxDeviceError + 1, __LINE__), 0);
    EXPECT_EQ(device->GetDeviceError(), kDeviceErrorFullPocket);
}

// What a run drives and a later step provides answers 0 with device error 27 and its own log
// line; none of it reaches the scanner.
TEST_F(HalvoSorterDeviceTest, OperationsOfALaterStepAnswerNotAvailable) {
    auto device = Make("7");
    uint32_t a = 0, b = 0;
    const struct {
        const char* name;
        std::function<int()> call;
    } kCases[] = {
        {"FeedDocument", [&] { return device->FeedDocument(0, nullptr, 1, 1, 0, 0); }},
        {"GetEventData", [&] { return device->GetEventData(0, &a, &b); }},
        {"StoreDocumentLength", [&] { return device->StoreDocumentLength(&a, &b); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        device->SetDeviceError(kDeviceErrorNone, __LINE__);
        log_.Clear();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(device->GetDeviceError(), halvo::CSorterDevice::kUnavailableError);
        EXPECT_TRUE(log_.Has("ERROR", std::string("-") + c.name + ": not available on this scanner yet"));
    }
    // The magnetic transfer is the device's own: without a run that reads code lines it takes
    // nothing and answers 1.
    device->SetDeviceError(kDeviceErrorNone, __LINE__);
    EXPECT_EQ(device->MICRTransfer(), 1);
    EXPECT_EQ(device->GetDeviceError(), static_cast<uint32_t>(kDeviceErrorNone));
}

// The device's printer works over the device's commands and its buffer manager's print queue.
TEST_F(HalvoSorterDeviceTest, ItsPrinterReachesTheScanner) {
    const uint64_t id = Plug(sim::kHalvoScanner, 123456789);
    auto device = Make("123456789");
    ASSERT_TRUE(StepUntil(*device, [&] { return device->GetDeviceState() == kDeviceStateChangeParameters; }));
    const uint16_t level[2] = {50, 0};
    EXPECT_EQ(device->PrinterUnit().SetFrankingParameters(0, level, 4), 1);
    EXPECT_EQ(Scanner(id, [](sim::HalvoScannerState& s) { return s.printer.frankingSensorLevel; }), 110);
    int valid = 0;
    uint32_t cartridge = 1;
    EXPECT_EQ(device->Printer().GetCartridgeInfo(&valid, &cartridge), 1);
    EXPECT_EQ(valid, 1) << "the cartridge check is off from construction";
    EXPECT_EQ(cartridge, 0u);
    // A job goes through the device's print queue to the scanner.
    ::PrintJob descriptor{0, 0, 1024, 9, 20, 5, 0};
    const std::vector<uint8_t> block(1024, 0x5A);
    ASSERT_EQ(device->BufferManager().PrinterBuffersAdd(block.data(), 1024, &descriptor), 1);
    EXPECT_EQ(device->Printer().SendNextJob(false, 0, nullptr), print::JobSending::Sent);
    const sim::HalvoPrintJob job = Scanner(id, [](sim::HalvoScannerState& s) { return s.printer.jobs.back(); });
    EXPECT_EQ(job.dots, 9u);
    EXPECT_EQ(job.end, 25u);
    EXPECT_EQ(job.data, block);
    EXPECT_EQ(device->Printer().SendNextJob(false, 0, nullptr), print::JobSending::NoJob);
}

// The printer record the scanner gives at connection decides what the printer does: the purge
// fires every nozzle of the HP 51645 head (two jobs, the first with 300 drops a cycle, then a head
// pulse a cycle) and nothing without a printer; a job goes in whole 512-byte blocks after its
// 15-byte header and one past 510 blocks is refused.
TEST_F(HalvoSorterDeviceTest, ThePrinterRecordDecidesThePurgeAndJobsGoInWholeBlocks) {
    const struct {
        const char* name;
        const sim::ScannerDescription* scanner;
        int purged;
        std::vector<uint32_t> purgeDots;  // each job's dot count
        uint32_t pulses;
    } kCases[] = {
        {"HP 51645 head", &sim::kHalvoScanner, 1, {60000, 0}, 200},
        {"no printer", &sim::kHalvoFullSpeedScanner, 0, {}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Plug(*c.scanner, 123456789);
        auto device = Make("123456789");
        ASSERT_TRUE(StepUntil(*device, [&] { return device->GetDeviceState() == kDeviceStateChangeParameters; }));
        EXPECT_EQ(device->PrinterUnit().HasInkjet(), c.scanner->printer != sim::PrinterKind::None);
        EXPECT_EQ(device->PrinterUnit().PurgePrinter(2), c.purged);
        std::vector<uint32_t> dots;
        for (const sim::HalvoPrintJob& job : Scanner(id, [](sim::HalvoScannerState& s) { return s.printer.jobs; }))
            dots.push_back(job.dots);
        EXPECT_EQ(dots, c.purgeDots);
        EXPECT_EQ(Scanner(id, [](sim::HalvoScannerState& s) { return s.printer.headPulses; }), c.pulses);
        device.reset();
        Unplug(id);
    }

    const uint64_t id = Plug(sim::kHalvoScanner, 123456789);
    auto device = Make("123456789");
    ASSERT_TRUE(StepUntil(*device, [&] { return device->GetDeviceState() == kDeviceStateChangeParameters; }));
    print::PrintJob job;
    job.buffer.assign(1000, 0x81);
    job.dots = 7;
    job.startMm = 5;
    job.lengthMm = 20;
    ASSERT_EQ(device->PrinterUnit().SendInkjetData(0, 0, job), 1);
    const sim::HalvoPrintJob sent = Scanner(id, [](sim::HalvoScannerState& s) { return s.printer.jobs.back(); });
    EXPECT_EQ(sent.header, (std::vector<uint8_t>{1, 0, 0, 7, 0, 0, 0, 25, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(sent.data, std::vector<uint8_t>(512, 0x81));
    job.buffer.assign(261121, 0x81);
    EXPECT_EQ(device->PrinterUnit().SendInkjetData(0, 0, job), 0);
    EXPECT_EQ(Scanner(id, [](sim::HalvoScannerState& s) { return s.printer.jobs.size(); }), 1u);
}

// A side of a fed document read by the device into an input buffer of its buffer manager, at
// the acquisition in force: the upright DIB's geometry goes to the descriptor.
TEST_F(HalvoSorterDeviceTest, ReadsAFedSideIntoAnInputBuffer) {
    const uint64_t id = Plug(sim::kHalvoScanner, 123456789);
    auto device = Make("123456789");
    ASSERT_TRUE(StepUntil(*device, [&] { return device->GetDeviceState() == kDeviceStateChangeParameters; }));
    ASSERT_EQ(device->InitializeBufferManager(), 1);
    EXPECT_EQ(device->BufferManager().ImageBufferSize(), 5u << 20);
    Scanner(id, [](sim::HalvoScannerState& s) { s.deck = sim::DocumentDeck::FromSeed(1, 5); });
    CHalvoCommands& commands = device->Commands();
    ASSERT_EQ(commands.SendPause(1, nullptr), 1);
    ASSERT_EQ(commands.EnableFeeder(1), 1);
    ASSERT_TRUE(StepUntil(*device, [&] {
        uint32_t word = 0;
        return commands.ReadSorterStatus(&word) && (word & halvo::kStatusPaused);
    }));
    ImageBufferDescriptor* buffer = device->BufferManager().GetBuffer();
    ASSERT_NE(buffer, nullptr);
    buffer->side = 1;
    ASSERT_EQ(device->ReadSideImage(*buffer), 1);
    const uint16_t valid = Scanner(id, [](sim::HalvoScannerState& s) { return s.feeding.sides[0].validPixels; });
    EXPECT_EQ(buffer->height, 1280) << "the acquisition in force: 300 dpi";
    EXPECT_EQ(valid, 0) << "the side was read whole";
    EXPECT_GT(buffer->width, 1000);
    EXPECT_EQ(buffer->resolution, 300);
    EXPECT_EQ(device->BufferManager().FreeBuffer(buffer), 1);
}

}  // namespace
}  // namespace sorvel::test
