// The family simulators: a description's family chooses the scanner that answers its requests
// under the shared model (its bus, its time, its faults); a family no simulator serves is
// refused; the Quirn family is found without the test registering it, from the library the
// simulator loads beside itself.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/clock.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/FamilySimulator.h"
#include "sim/ScannerModel.h"
#include "sim/Simulator.h"
#include "usbkit/wd_utils.h"

namespace {

using namespace sim;

// A family of the test's own: request 7 IN answers how many requests it took, request 8 OUT
// keeps its value; what the host writes on pipe 1 comes back on pipe 0x81; pipe 0x82 is a second
// IN endpoint.
struct LoopState : CommonState {
    uint32_t answered = 0;
    uint16_t kept = 0;
};

class LoopScanner final : public FamilyScanner {
public:
    CommonState& State() override { return state_; }
    uint32_t Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override {
        ++state_.answered;
        if (setup.bRequest == 7 && IsDeviceToHost(setup) && setup.wLength == 4) {
            std::memcpy(data, &state_.answered, 4);
            *transferred = 4;
            return WDU_OK;
        }
        if (setup.bRequest == 8 && !IsDeviceToHost(setup)) {
            state_.kept = setup.wValue;
            return WDU_OK;
        }
        return WDU_ERR_STALL;
    }
    void TakeBulkOut(const uint8_t* data, uint32_t length) override {
        state_.bulkIn.insert(state_.bulkIn.end(), data, data + length);
    }
    bool HasBulkPipe(uint32_t pipe) const override { return pipe == 0x01 || pipe == 0x81 || pipe == 0x82; }
    std::unique_ptr<FamilyScanner> Copy() const override { return std::make_unique<LoopScanner>(*this); }
    bool Restarts() const override { return true; }
    void CarryOverRestart(const FamilyScanner& before) override {
        state_.kept = dynamic_cast<const LoopScanner&>(before).state_.kept;
    }

private:
    LoopState state_;
};

constexpr ScannerDescription kLoopScanner{
    .family = "LOOP",
    .vendorId = 0x1234,
    .productId = 0x0001,
    .interfaceNumber = 0,
    .maxPacketSize = 64,
    .idleStatus = 0,
    .photocells = 0,
    .eepromSize = 0,
    .protectedEepromBytes = 0,
    .userConfiguration = 0,
};

void RegisterLoop() {
    RegisterFamilySimulator({"LOOP", {&kLoopScanner}, [](const ScannerDescription&, uint32_t) {
                                 return std::unique_ptr<FamilyScanner>(std::make_unique<LoopScanner>());
                             }});
}

TEST(FamilySimulators, TheDescriptionsFamilyAnswersUnderTheSharedModel) {
    RegisterLoop();
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    ScannerModel scanner(1, kLoopScanner, 7);
    uint8_t reply[4] = {};
    uint32_t moved = 0;
    ASSERT_EQ(scanner.Control({kUsbVendorOut, 8, 0x55, 0, 0}, nullptr, 0, &moved, 100), WDU_OK);
    ASSERT_EQ(scanner.Control({kUsbVendorIn, 7, 0, 0, 4}, reply, 4, &moved, 100), WDU_OK);
    EXPECT_EQ(moved, 4u);
    EXPECT_EQ(reply[0], 2) << "the family's own answer";
    EXPECT_EQ(scanner.Control({kUsbVendorIn, 9, 0, 0, 4}, reply, 4, &moved, 100), WDU_ERR_STALL);
    // The shared model records the requests and plays the faults before the family sees them.
    scanner.Faults().Add({FaultTarget::ControlIn(7), Fault{FaultKind::Stall}});
    EXPECT_EQ(scanner.Control({kUsbVendorIn, 7, 0, 0, 4}, reply, 4, &moved, 100), WDU_ERR_STALL);
    EXPECT_EQ(scanner.Inspect([](LoopState& s) { return s.answered; }), 3u);
    EXPECT_EQ(scanner.Inspect([](CommonState& s) { return s.requests.size(); }), 3u);
    // Bulk data take the time of the family's full-speed bus both ways: 1216 bytes a millisecond.
    std::vector<uint8_t> out(12160, 0x5A), in(12160);
    const uint64_t start = clock.NowMs();
    ASSERT_EQ(scanner.Bulk(0x01, out.data(), static_cast<uint32_t>(out.size()), &moved, 1000), WDU_OK);
    ASSERT_EQ(scanner.Bulk(0x81, in.data(), static_cast<uint32_t>(in.size()), &moved, 1000), WDU_OK);
    EXPECT_EQ(in, out);
    EXPECT_EQ(clock.NowMs() - start, 20u);
    // Its state is the family's: another family's state is not there.
    EXPECT_THROW(scanner.Inspect([](ScannerState& s) { return s.statusWord; }), std::bad_cast);
    // A restart carries over what the family keeps.
    const std::unique_ptr<FamilyScanner> before = scanner.Snapshot();
    ScannerModel restarted(2, kLoopScanner, 7);
    restarted.CarryOverReboot(*before);
    EXPECT_EQ(restarted.Inspect([](LoopState& s) { return s.kept; }), 0x55);
    EXPECT_EQ(restarted.Inspect([](LoopState& s) { return s.answered; }), 0u);
}

// Data staged for one IN endpoint wait there while the scanner stages data for another: each
// read takes its own pipe's bytes, with their document, whichever was staged last.
TEST(FamilySimulators, EachInEndpointKeepsItsOwnStagedData) {
    RegisterLoop();
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    ScannerModel scanner(1, kLoopScanner, 7);
    scanner.Inspect([](CommonState& s) {
        s.StageOn(0x81, 5, 2);
        s.bulkIn.assign({1, 2, 3, 4});
        s.StageOn(0x82, 6, 0);
        s.bulkIn.assign({9, 8});
        return 0;
    });
    uint8_t in[8] = {};
    uint32_t moved = 0;
    ASSERT_EQ(scanner.Bulk(0x81, in, sizeof in, &moved, 1000), WDU_OK);
    EXPECT_EQ(std::vector<uint8_t>(in, in + moved), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(scanner.Inspect([](CommonState& s) { return s.bulkInDocument; }), 5u);
    ASSERT_EQ(scanner.Bulk(0x82, in, sizeof in, &moved, 1000), WDU_OK);
    EXPECT_EQ(std::vector<uint8_t>(in, in + moved), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(scanner.Inspect([](CommonState& s) { return s.bulkInDocument; }), 6u);
    // Staging again on a pipe replaces what waited there.
    scanner.Inspect([](CommonState& s) {
        s.StageOn(0x81, 7, 1);
        s.bulkIn.assign({5});
        s.StageOn(0x82, 8, 0);
        s.StageOn(0x81, 9, 1);
        s.bulkIn.assign({6});
        return 0;
    });
    ASSERT_EQ(scanner.Bulk(0x81, in, sizeof in, &moved, 1000), WDU_OK);
    EXPECT_EQ(std::vector<uint8_t>(in, in + moved), (std::vector<uint8_t>{6}));
}

TEST(FamilySimulators, AreFoundByTheirNameAndAFamilyNoneServesIsRefused) {
    RegisterLoop();
    EXPECT_EQ(FindScannerDescription("LOOP"), &kLoopScanner);
    // Quirn's row came with the library the simulator loaded.
    const ScannerDescription* quirn = FindScannerDescription("QN");
    ASSERT_NE(quirn, nullptr);
    EXPECT_EQ(quirn->productId, kQuirnScanner.productId);
    EXPECT_EQ(FindScannerDescription("ZZ"), nullptr);

    ScannerDescription unknown = kLoopScanner;
    unknown.family = "ZZ";
    EXPECT_THROW(ScannerModel(1, unknown, 1), std::invalid_argument);
    Simulator& bus = Simulator::Instance();
    EXPECT_EQ(bus.Attach(unknown, 5), 0u);
    EXPECT_EQ(bus.FindSerial(5), nullptr);
    std::string error;
    EXPECT_FALSE(bus.AttachFromSetting("ZZ:123456789", &error));
    EXPECT_NE(error.find("ZZ:123456789"), std::string::npos) << error;
    const uint64_t loop = bus.Attach(kLoopScanner, 6);
    ASSERT_NE(loop, 0u);
    EXPECT_EQ(bus.Find(loop)->Description().family, std::string("LOOP"));
    EXPECT_TRUE(bus.Detach(loop));
}

}  // namespace
