// The full image calibration on the simulated Halvo scanner through the USB kit: the Halvo
// device acquires no calibration image, so the whole calibration and the lights step each end
// at their first capture with their messages, after requests pinned byte for byte; the saving
// writes the E2PROM map and the flash, both read back from the scanner, and a saving that fails
// on the way (an E2PROM write, the flash read, the programming) says so and leaves the flash as
// it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "calibration/ImageCalib.h"
#include "engines/halvo/HalvoWireBus.h"
#include "flash/FlashUtils.h"
#include "halvo/calibration/HalvoImageCalibDevice.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/protocol/Requests.h"
#include "halvo/sim/HalvoScanner.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

constexpr uint8_t OUT = kVendorOut;
constexpr uint8_t IN = kVendorIn;

class Owner final : public halvo::CisCalibrationOwner, public halvo::FlashAccessOwner, public halvo::ImageCalibOwner {
public:
    uint32_t DeviceVariant() const override { return 1; }
    uint16_t VpTarget() const override { return 0; }
    bool SaveFlash() const override { return false; }
    std::string SerialText() const override { return "123456789"; }
    std::string ReportPath() const override { return {}; }
    void LedCurrentWords(uint32_t& front, uint32_t& rear) const override { front = 0x01020304, rear = 0x05060708; }
    void Resolutions(uint32_t& front, uint32_t& rear) const override { front = 200, rear = 240; }
    uint32_t CalibrationResolution() const override { return 300; }
};

class HalvoImageCalibration : public HalvoWireTest {
protected:
    HalvoImageCalibration() : HalvoWireTest(sim::kHalvoUpdatableScanner) {
        // The factory's offsets at 235: rear 3, front 4, MICR -20 (its pair again at 239).
        Scanner([](sim::HalvoScannerState& s) {
            const uint8_t offsets[6] = {3, 0, 4, 0, 20, 1};
            std::memcpy(s.eeprom.data() + 235, offsets, sizeof offsets);
            return 0;
        });
        calib_.SetResultsFolder((std::filesystem::temp_directory_path() / "halvo_image_calib").string());
        TakeRequests();
    }
    ~HalvoImageCalibration() override {
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / "halvo_image_calib");
    }

    // The requests from the first of request `request` on.
    static std::vector<sim::ControlRecord> From(const std::vector<sim::ControlRecord>& seen, uint8_t request) {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].setup.bRequest == request) return {seen.begin() + i, seen.end()};
        return {};
    }

    Owner owner;
    halvo::CHalvoCisCalibration cis_{*commands_, owner};
    halvo::CHalvoFlashAccess flash_{*commands_, owner};
    halvo::CHalvoImageCalibDevice device_{*commands_, *link_, flash_, cis_, owner};
    calibration::ImageCalib calib_{device_, halvo::HalvoImageCalibSequence(), halvo::HalvoFlashLayout()};
};

// The LED block of all planes dark, the device's current words after it.
std::vector<uint8_t> DarkLedBlock() {
    std::vector<uint8_t> block(8, 0);
    for (int plane = 1; plane < 4; ++plane) block.insert(block.end(), {62, 62, 0, 0, 0, 0, 0, 0, 0, 0});
    block.insert(block.end(), {62, 62, 4, 3, 2, 1, 8, 7, 6, 5});
    return block;
}

TEST_F(HalvoImageCalibration, TheCalibrationEndsAtItsFirstCaptureWithTheBlackLevelsMessage) {
    LogCapture log;
    EXPECT_EQ(calib_.Calibrate(true, true), 0);
    EXPECT_FALSE(log.Matching("--OffsetCalibration[0] failed: acquisition failed").empty());
    EXPECT_FALSE(log.Matching("--OffsetCalibration: manufacturing values 3, 4, -20").empty());
    const std::vector<sim::ControlRecord> seen = From(TakeRequests(), halvo::kAcquisitionDpi);
    // The calibration resolution; the dark LED block, the black level's gains, the factory's
    // offsets and MICR pair; the cleared compensation of both sides (5120 bytes each); the first
    // trial offset 7 with the MICR offset; the alignment on the link, and no capture at all.
    ASSERT_GE(seen.size(), 9u);
    ExpectSeen({seen.begin(), seen.begin() + 8}, {{OUT, 53, 0, 0, 4, {3, 0, 3, 0}},
                                                  {OUT, 35, 0, 0, 48, DarkLedBlock()},
                                                  {OUT, 36, 0, 0, 3, {48, 48, 0}},
                                                  {IN, 34, 235, 0, 6},
                                                  {IN, 34, 239, 0, 2},
                                                  {OUT, 99, 0, 0, 0},
                                                  {OUT, 99, 0, 0, 0},
                                                  {OUT, 37, 0, 0, 6, {7, 0, 0, 0, 20, 1}}});
    EXPECT_EQ(seen[8].setup.bRequest, halvo::kLinkSend);
    // The cleared work table went as the 5120 bytes of this board variant's tables.
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.calibration.tables; }),
              std::vector<uint8_t>(halvo::kVariantCompensationTablesBytes, 0));
    for (const sim::ControlRecord& r : seen) EXPECT_NE(r.setup.bRequest, halvo::kAcquiredData);
    // The resolutions restored at the end.
    EXPECT_EQ(seen.back().setup.bRequest, halvo::kAcquisitionDpi);
    EXPECT_EQ(seen.back().data, (std::vector<uint8_t>{2, 0, 5, 0}));
}

TEST_F(HalvoImageCalibration, TheLightsEndAfterTheirFirstCaptureWithTheMinAcceptableVpMessage) {
    LogCapture log;
    uint8_t currents[8] = {}, lights[16] = {};
    const int offsets[3] = {5, -6, -20};
    EXPECT_EQ(calib_.LightsCalibration(currents, offsets, lights, true, true), 0);
    EXPECT_FALSE(log.Matching("--LightsCalibration failed. CIS[0] Color[0] VpMax=0 < MinAcceptableVp(72)").empty());
    const std::vector<sim::ControlRecord> seen = TakeRequests();
    ASSERT_GE(seen.size(), 4u);
    std::vector<uint8_t> redRear(48, 0);
    for (int plane = 0; plane < 4; ++plane) redRear[plane == 0 ? 0 : 10 * plane - 0] = 162;
    for (int plane = 1; plane < 4; ++plane) redRear[10 * plane - 2] = redRear[10 * plane - 1] = 62;
    redRear[38] = redRear[39] = 62;
    const uint8_t words[8] = {4, 3, 2, 1, 8, 7, 6, 5};
    std::memcpy(redRear.data() + 40, words, 8);
    ExpectSeen({seen.begin(), seen.begin() + 3},
               {{OUT, 36, 0, 0, 3, {0, 0, 0}}, {OUT, 37, 0, 0, 6, {5, 0, 6, 1, 20, 1}}, {OUT, 35, 0, 0, 48, redRear}});
    // One alignment on the link, then nothing: the acquisition never started.
    for (const sim::ControlRecord& r : seen) EXPECT_NE(r.setup.bRequest, halvo::kAcquiredData);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const sim::ControlRecord& r) { return r.setup.bRequest == halvo::kImageLeds; }),
              1);
}

TEST_F(HalvoImageCalibration, TheSavedResultsAreReadBackFromTheScanner) {
    // Rows of the calibration image, as a calibration leaves them, and its gain table.
    const uint8_t gains[3] = {40, 41, 0};
    const uint8_t currents[8] = {100, 110, 120, 130, 101, 111, 121, 131};  // front r g b ir, rear r g b ir
    const int offsets[3] = {5, -6, -20};
    LogCapture log;
    ASSERT_EQ(calib_.SaveFLASH(gains, currents, offsets), 1);
    EXPECT_FALSE(log.Matching("--SaveFLASH end successfully").empty());
    const std::vector<sim::ControlRecord> seen = TakeRequests();
    // The E2PROM map in its order, one write an entry and one a byte of the offsets.
    std::vector<uint16_t> writes;
    for (const sim::ControlRecord& r : seen)
        if (r.setup.bRequest == halvo::kWriteEeprom) writes.push_back(r.setup.wValue);
    ASSERT_EQ(writes.size(), 21u + 5 * 6);
    EXPECT_EQ(writes[0], 52);
    EXPECT_EQ(std::vector<uint16_t>(writes.begin() + 5, writes.begin() + 11),
              (std::vector<uint16_t>{235, 236, 237, 238, 239, 240}));
    EXPECT_EQ(writes.back(), 464);
    Scanner([&](sim::HalvoScannerState& s) {
        const auto at = [&](uint32_t address, uint32_t length) {
            return std::vector<uint8_t>(s.eeprom.begin() + address, s.eeprom.begin() + address + length);
        };
        EXPECT_EQ(at(52, 2), (std::vector<uint8_t>{130, 131}));
        const std::vector<uint8_t> white = {33, 33, 37, 36, 40, 40, 62, 62};
        for (uint32_t address : {208u, 216u, 224u, 336u, 352u, 384u, 400u, 432u, 448u})
            EXPECT_EQ(at(address, 8), white);
        EXPECT_EQ(at(288, 8), (std::vector<uint8_t>{101, 100, 0, 0, 0, 0, 62, 62}));
        EXPECT_EQ(at(296, 8), (std::vector<uint8_t>{0, 0, 111, 110, 0, 0, 62, 62}));
        EXPECT_EQ(at(304, 8), (std::vector<uint8_t>{0, 0, 0, 0, 121, 120, 62, 62}));
        for (uint32_t address : {232u, 312u, 360u, 408u, 456u})
            EXPECT_EQ(at(address, 3), (std::vector<uint8_t>{40, 41, 0}));
        for (uint32_t address : {235u, 315u, 363u, 411u, 459u})
            EXPECT_EQ(at(address, 6), (std::vector<uint8_t>{5, 0, 6, 1, 20, 1}));
        // The flash holds the calibration's rows and gain table, with a CRC that holds.
        CFlashUtils saved(halvo::HalvoFlashLayout());
        std::copy_n(s.flash.contents.begin(), std::min<size_t>(s.flash.contents.size(), saved.ImageBytes()),
                    saved.GetImageData());
        EXPECT_EQ(0, std::memcmp(saved.GetImageData() + CFlashUtils::kTableAreaOffset,
                                 calib_.FlashImage().GetImageData() + CFlashUtils::kTableAreaOffset,
                                 CFlashUtils::kTables * halvo::kCompRowBytes));
        uint8_t table[64];
        saved.GetGainTable(table, sizeof table);
        EXPECT_EQ(table[0], 64);
        EXPECT_EQ(table[63], 127);
        EXPECT_TRUE(saved.IsCrcValid());
        return 0;
    });
}

TEST_F(HalvoImageCalibration, ASavingThatFailsOnTheWayLeavesTheFlashAsItWas) {
    struct Case {
        const char* name;
        std::optional<sim::FaultRule> fault;
        uint8_t outcome;  // of the programming
        const char* message;
    };
    const Case cases[] = {
        {"the 10th E2PROM write stalls",
         sim::FaultRule{sim::FaultTarget::ControlOut(halvo::kWriteEeprom), {sim::FaultKind::Stall}, 9, 1}, 5,
         "--SaveFLASH error (WriteE2Prom failed at 235)"},
        {"the flash read stalls",
         sim::FaultRule{sim::FaultTarget::ControlOut(halvo::kFlashRead), {sim::FaultKind::Stall}}, 5,
         "--SaveFLASH error (ReadFlash failed)"},
        {"the programming fails", std::nullopt, 4, "--SaveFLASH error (WriteFlash failed)"},
    };
    const uint8_t gains[3] = {40, 41, 0}, currents[8] = {};
    const int offsets[3] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model()->Faults().Clear();
        if (c.fault) Model()->Faults().Add(*c.fault);
        const std::vector<uint8_t> before = Scanner([&](sim::HalvoScannerState& s) {
            s.flash.nextOutcome = c.outcome;
            return s.flash.contents;
        });
        LogCapture log;
        EXPECT_EQ(calib_.SaveFLASH(gains, currents, offsets), 0);
        EXPECT_FALSE(log.Matching(c.message).empty()) << c.message;
        EXPECT_TRUE(log.Matching("--SaveFLASH end successfully").empty());
        EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.flash.contents; }), before);
    }
}

}  // namespace
}  // namespace sorvel::test
