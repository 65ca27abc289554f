// The Halvo CIS calibration services on the simulated scanner through the USB kit: the AFE
// offset bisection on the simulated sensors' dark captures, whose lines follow the offset, with
// the CIS test blocks it sends byte for byte; the mini calibration's requests; the
// compensation tables read and written by board variant.
#include <gtest/gtest.h>

#include <vector>

#include "engines/halvo/HalvoWireBus.h"
#include "halvo/calibration/HalvoCisCalibration.h"
#include "halvo/sim/HalvoCalibrationSensor.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

using halvo::CHalvoCisCalibration;

constexpr uint8_t OUT = kVendorOut;
constexpr uint8_t IN = kVendorIn;

class CalibrationOwner final : public halvo::CisCalibrationOwner {
public:
    uint32_t DeviceVariant() const override { return variant; }
    uint16_t VpTarget() const override { return 700; }
    void Resolutions(uint32_t& front, uint32_t& rear) const override { front = 200, rear = 240; }
    uint32_t CalibrationResolution() const override { return 300; }

    uint32_t variant = 0;
};

std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    return bytes;
}

class HalvoCisCalibration : public HalvoWireTest {
protected:
    HalvoCisCalibration() {
        // The scanner's CIS values: LEDs 10, 20, 30, 40, AFE E set, PGA 3, offset 2.
        Scanner([](sim::HalvoScannerState& s) {
            const std::vector<uint8_t> record = Words({0, 10, 20, 30, 40, 0xB2, 7, 0x11, 0});
            std::copy(record.begin(), record.end(), s.cisValues.begin());
            return 0;
        });
        TakeRequests();
    }

    // The offsets each dark acquisition tried, in order.
    std::vector<int> DarkTrials(const std::vector<sim::ControlRecord>& seen) {
        std::vector<int> trials;
        for (const sim::ControlRecord& r : seen)
            if (r.setup.bRequest == halvo::kCisTest && r.data.size() == 16 && r.data[0] == 0x45)
                trials.push_back(r.data[10] & 0x0F);
        return trials;
    }

    CalibrationOwner owner;
    CHalvoCisCalibration calibration_{*commands_, owner};
};

TEST_F(HalvoCisCalibration, TheOffsetBisectionFindsTheOffsetTheSensorClearsAt) {
    struct Case {
        int clearsAt;
        std::vector<int> trials;
    };
    const Case cases[] = {
        {5, {7, 3, 5, 4}},                      // 7 clear, 3 black, 5 clear, 4 black: 5
        {9, {7, 11, 9, 8}},    {0, {7, 3, 1}},  // 0 is never measured: an unmeasured low limit counts as clear
        {15, {7, 11, 13, 14}},                  // 15 is never measured either
        {8, {7, 11, 9, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clearsAt);
        Scanner([&](sim::HalvoScannerState& s) {
            s.calibration.sides[0] = sim::HalvoSensorClearingAt(c.clearsAt, 3);
            return 0;
        });
        int offsets[2] = {-1, -1};
        ASSERT_EQ(calibration_.ImageOffsetCalibration(offsets, true, false), 1);
        EXPECT_EQ(offsets[0], c.clearsAt);
        EXPECT_EQ(offsets[1], -1);
        const std::vector<sim::ControlRecord> seen = TakeRequests();
        EXPECT_EQ(DarkTrials(seen), c.trials);
        // The first and last requests: the CIS values, the calibration resolution, the first dark
        // block; the resolutions restored and the final block with the offset found.
        ASSERT_GE(seen.size(), 6u);
        ExpectSeen({seen.begin(), seen.begin() + 3}, {{IN, 80, 0, 0, 18},
                                                      {OUT, 53, 0, 0, 4, {3, 0, 3, 0}},
                                                      {OUT, 232, 0, 0, 16, Words({0x45, 0, 0, 0, 0, 0x87, 36, 0})}});
        const uint16_t afe = static_cast<uint16_t>(0xB0 | c.clearsAt);
        ExpectSeen({seen.end() - 2, seen.end()}, {{OUT, 53, 0, 0, 4, {2, 0, 5, 0}},
                                                  {OUT, 232, 0, 0, 16, Words({0x19, 10, 20, 30, 40, afe, 0xFFFF, 0})}});
    }
}

TEST_F(HalvoCisCalibration, BothSidesAreCalibratedEachOnItsOwnSensor) {
    Scanner([](sim::HalvoScannerState& s) {
        s.calibration.sides[0] = sim::HalvoSensorClearingAt(6, 4);
        s.calibration.sides[1] = sim::HalvoSensorClearingAt(10, 5);
        return 0;
    });
    int offsets[2] = {};
    ASSERT_EQ(calibration_.ImageOffsetCalibration(offsets, true, true), 1);
    EXPECT_EQ(offsets[0], 6);
    EXPECT_EQ(offsets[1], 10);
    // The final block carries the offset of the last side calibrated.
    const std::vector<sim::ControlRecord> seen = TakeRequests();
    EXPECT_EQ(seen.back().data, Words({0x19, 10, 20, 30, 40, 0xBA, 0xFFFF, 0}));
}

TEST_F(HalvoCisCalibration, AFailedAcquisitionEndsTheCalibrationWithTheScannersOwnOffset) {
    Model()->Faults().Add({sim::FaultTarget::ControlOut(halvo::kAcquiredData), {sim::FaultKind::Stall}, 1, 1});
    LogCapture log;
    EXPECT_EQ(calibration_.RunOffsetCalibration(), 0);
    EXPECT_FALSE(calibration_.OffsetsCalibrated());
    EXPECT_FALSE(log.Matching("--IMG Offset - [0]: acquisition failed").empty());
    ASSERT_EQ(owner_->deviceTraps.size(), 1u);
    EXPECT_EQ(owner_->deviceTraps[0].code, 24u);
    EXPECT_EQ(owner_->deviceTraps[0].text.rfind("Offset calibration result : Ret 0, ADC 0 (", 0), 0u);
    const std::vector<sim::ControlRecord> seen = TakeRequests();
    EXPECT_EQ(DarkTrials(seen), (std::vector<int>{7, 3}));
    EXPECT_EQ(seen.back().data, Words({0x19, 10, 20, 30, 40, 0xB2, 0xFFFF, 0}));

    Model()->Faults().Clear();
    EXPECT_EQ(calibration_.RunOffsetCalibration(), 1);
    EXPECT_TRUE(calibration_.OffsetsCalibrated());
    EXPECT_EQ(calibration_.Offsets()[0], 5);
}

TEST_F(HalvoCisCalibration, TheMiniCalibrationStartsWithItsTargetAndReadsTheValues) {
    EXPECT_EQ(calibration_.MiniCISCalibration(1), 1);
    ExpectSeen(TakeRequests(), {{OUT, 82, 1, 700, 0}, {IN, 80, 0, 0, 18}});
    Scanner([](sim::HalvoScannerState& s) { return s.cisValues[16] = 3, 0; });  // an error word
    EXPECT_EQ(calibration_.MiniCISCalibration(0), 0);
    ExpectSeen(TakeRequests(), {{OUT, 82, 0, 700, 0}, {IN, 80, 0, 0, 18}});
    EXPECT_EQ(calibration_.MiniUploadCISValues(nullptr, 0), 0);
    EXPECT_EQ(owner_->deviceError, 37u);
}

TEST_F(HalvoCisCalibration, CompensationTablesMoveByBoardVariant) {
    std::vector<uint8_t> tables(10240);
    for (size_t i = 0; i < tables.size(); ++i) tables[i] = static_cast<uint8_t>(i * 3 + 1);
    struct Case {
        const char* name;
        uint32_t variant;
        uint8_t command, block;
        int result;
        SeenRequest request;
        uint32_t written;  // bytes the scanner took
    };
    const Case cases[] = {
        {"variant 0 writes 10240 bytes", 0, 0x00, 0, 1, {OUT, 99, 0, 0, 0}, 10240},
        {"variant 0 with bit 6", 0, 0x40, 0, 1, {OUT, 99, 1, 0, 0}, 10240},
        {"variant 0 reads back", 0, 0x80, 0, 1, {OUT, 98, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.variant = c.variant;
        EXPECT_EQ(calibration_.SendCompensationTables(tables.data(), c.command, c.block), c.result);
        ExpectSeen(TakeRequests(), {c.request});
        if (c.written) {
            EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.calibration.tables; }),
                      std::vector<uint8_t>(tables.begin(), tables.begin() + c.written));
        }
    }
    // What was written comes back.
    std::vector<uint8_t> back(10240, 0);
    EXPECT_EQ(calibration_.SendCompensationTables(back.data(), 0x80, 0), 1);
    EXPECT_EQ(back, tables);
}

class HalvoVariantTables : public HalvoWireTest {
protected:
    HalvoVariantTables() : HalvoWireTest(sim::kHalvoUpdatableScanner) { owner.variant = 1; }
    CalibrationOwner owner;
    CHalvoCisCalibration calibration_{*commands_, owner};
};

TEST_F(HalvoVariantTables, TheSecondVariantMovesHalfAndKnowsItsBlocks) {
    std::vector<uint8_t> tables(5120, 0x5A);
    TakeRequests();
    EXPECT_EQ(calibration_.SendCompensationTables(tables.data(), 255, 0), 1);
    ExpectSeen(TakeRequests(), {{OUT, 99, 0, 0, 0}});
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.calibration.tables.size(); }), 5120u);
    EXPECT_EQ(calibration_.SendCompensationTables(nullptr, 255, 255), 1);
    ExpectSeen(TakeRequests(), {{OUT, 99, 255, 0, 0}});
    EXPECT_EQ(calibration_.SendCompensationTables(tables.data(), 255, 7), 0);
    ExpectSeen(TakeRequests(), {{OUT, 99, 7, 0, 0}});
    EXPECT_EQ(calibration_.SendCompensationTables(tables.data(), 9, 0), 0);
    EXPECT_TRUE(TakeRequests().empty());
    std::vector<uint8_t> back(5120, 0);
    EXPECT_EQ(calibration_.SendCompensationTables(back.data(), 0, 0), 1);
    ExpectSeen(TakeRequests(), {{OUT, 98, 0, 0, 0}});
}

}  // namespace
}  // namespace sorvel::test
