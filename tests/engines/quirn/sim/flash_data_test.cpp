// The simulated scanner's FACTORY_DATA, SYSTEM_DATA, CALIB_DATA and DEVICE_DATA blocks hold its
// description at the literal offsets of the block layouts, so that a misreading shared with the
// engine shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quirn/sim/FlashData.h"
#include "quirn/sim/QuirnScanner.h"

namespace {

uint32_t Half(const std::vector<uint8_t>& block, size_t at) { return block[at] | block[at + 1] << 8; }

TEST(FlashData, BlocksHoldTheDescriptionAtTheLayoutsOffsets) {
    sim::QuirnBoard board;
    board.boardMajor = 3;
    board.boardMinor = 7;
    board.ultrasonicRevision = 5;
    board.frontChannel = 0;
    board.rearChannel = 1;
    board.calibratedLight = 200;
    board.cardReverseAcquisition = true;
    sim::ScannerDescription d;
    d.familyPart = &board;
    const sim::FlashData flash = sim::BuildFlashData(d, 123456789);

    const std::vector<uint8_t>& factory = flash.blocks[0];
    EXPECT_EQ(sim::ReadWord(factory, 0), 123456789u);
    EXPECT_EQ(sim::ReadWord(factory, 12), 0x00030007u);
    EXPECT_EQ(factory[44], 5);

    const std::vector<uint8_t>& system = flash.blocks[2];
    EXPECT_EQ(sim::ReadWord(system, 296), 1000u);
    EXPECT_EQ(Half(system, 376), 2u);  // channel + 1
    EXPECT_EQ(Half(system, 378), 1u);
    EXPECT_EQ(std::vector<uint8_t>(system.begin() + 416, system.begin() + 420), (std::vector<uint8_t>{6, 4, 6, 4}));
    EXPECT_EQ(sim::ReadWord(system, 448), 1u);

    const std::vector<uint8_t>& calib = flash.blocks[3];
    EXPECT_EQ(sim::ReadWord(calib, 17 * 4), 0u);
    EXPECT_EQ(sim::ReadWord(calib, 18 * 4), 200u);                       // front red at 300 dpi
    EXPECT_EQ(sim::ReadWord(calib, 37 * 4), 219u);                       // rear ultraviolet at 600 dpi
    EXPECT_EQ(sim::ReadWord(calib, 38 * 4), 0x40u);                      // front gain at 300 dpi
    EXPECT_EQ(sim::ReadWord(calib, 43 * 4), static_cast<uint32_t>(-3));  // third offset
    EXPECT_EQ(sim::ReadWord(calib, 47 * 4), 11u);                        // rear offset at 600 dpi
}

// DEVICE_DATA: the firmware's own words as the flash packages write them, and the Quirn
// scanner's description, feature n in word 16 + n.
TEST(FlashData, DeviceDataHoldsTheFirmwaresWordsAndTheFeaturesByNumber) {
    const sim::FlashData flash = sim::BuildFlashData(sim::kQuirnScanner, 123456789);
    const std::vector<uint8_t>& device = flash.blocks[1];
    ASSERT_EQ(device.size(), 1536u);
    const struct {
        size_t offset;
        uint32_t value;
        const char* what;
    } kWords[] = {
        {24, 240, "DEVICE_DATA_MAX_LENGTH_DOC_TYPE_1"},
        {924, 672, "DEVICE_DATA_MODE_CARD_CIS_SAMPLING"},
        {1068, 38, "DEVICE_DATA_PASS_STOP_AFTER_POCKET_MM"},
        {1324, 178, "DEVICE_DATA_MODE_RIGID_300_CIS_SAMPLING"},
        {1328, 0x000F009F, "DEVICE_DATA_MODE_RIGID_300_MOTOR_RAMP_SPEED"},
        {1332, 0x00220011, "DEVICE_DATA_GATE_RIGID_CARD_PERIOD_DC"},
        {1336, 20, "DEVICE_DATA_GATE_RIGID_CARD_DC100_TIME"},
        {0, 0x17, "maintenance station, drop counter, mechanical reversibility, ultrasonic detector"},
        {4, 1, "magnetic head"},
        {8, 0x21, "configuration word"},
        {12, 1, "alignment value"},
        {16, 600, "highest resolution"},
        {84, 250, "feature 5, documents per minute"},
        {88, 0, "feature 6, feeder limit: none"},
        {96, 1, "feature 8, E-13B"},
        {100, 1, "feature 9, CMC-7"},
        {116, 2, "feature 13, printer: multi-line"},
        {120, 4, "feature 14, printer lines"},
        {128, 100, "feature 16, printer bitmap height: 4 lines of 25 rows"},
        {132, 1, "feature 17, front image"},
        {140, 1, "feature 19, front true colour: an RGB sensor"},
        {152, 1, "feature 22, front infrared dropout: sensor type 15"},
        {156, 1, "feature 23, rear image"},
        {164, 1, "feature 25, rear true colour"},
        {176, 0, "feature 28, rear infrared dropout: sensor type 7 has none"},
        {196, 1, "feature 33, image-quality analysis"},
        {200, 2, "feature 34, pockets"},
        {236, 1, "feature 43, cards"},
        {252, 0, "feature 47, page OCR"},
        {276, 600, "feature 53, cards front dpi"},
        {280, 600, "feature 54, cards rear dpi"},
    };
    for (const auto& w : kWords) EXPECT_EQ(sim::ReadWord(device, w.offset), w.value) << w.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(device.data() + 320)), "QN-SIM-2P");
}

}  // namespace
