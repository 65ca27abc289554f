// The board information and the calibration words read from the scanner's FACTORY_DATA,
// SYSTEM_DATA and CALIB_DATA blocks, with the fields written here at their literal offsets, so
// that a misreading of the block layouts shared with the simulated scanner still shows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quirn/device/AcquisitionSettings.h"
#include "quirn/device/ServiceData.h"

namespace {

void Put32(std::vector<uint8_t>& block, size_t at, uint32_t value) { std::memcpy(block.data() + at, &value, 4); }
void Put16(std::vector<uint8_t>& block, size_t at, uint16_t value) { std::memcpy(block.data() + at, &value, 2); }

TEST(FlashRecords, ManufacturingFieldsAreTakenFromTheirOffsets) {
    std::vector<uint8_t> factory(512, 0);
    Put32(factory, 0, 987654321);
    Put32(factory, 12, 0x00030005);  // major in byte 2, minor in byte 0
    Put16(factory, 20, 1280);
    Put16(factory, 22, 864);
    Put32(factory, 24, 9);
    factory[36] = 1;
    factory[37] = 2;
    factory[38] = 3;
    Put32(factory, 40, 77);
    factory[44] = 4;
    BoardInformation board;
    TakeManufacturingData(board, factory);
    EXPECT_STREQ(board.serialText, "987654321");
    EXPECT_EQ(board.versionMajor, 3);
    EXPECT_EQ(board.versionMinor, 5);
    EXPECT_EQ(board.manufacturingPair[0], 1280);
    EXPECT_EQ(board.manufacturingPair[1], 864);
    EXPECT_EQ(board.manufacturing24, 9u);
    EXPECT_EQ(board.variantFlags[0], 1);
    EXPECT_EQ(board.variantFlags[1], 2);
    EXPECT_EQ(board.variantValue, 3);
    EXPECT_EQ(board.manufacturing40, 77u);
    EXPECT_EQ(board.ultrasonicRevision, 4);

    // The fields GetManufacturingData and SetManufacturingData reach by index.
    const struct {
        uint32_t index;
        int offset;
    } kFields[] = {{0, 0}, {2, 0}, {3, 8}, {4, 12}, {5, 20}, {18, 24}, {27, 28}, {28, 32}, {1, -1}, {6, -1}, {29, -1}};
    for (const auto& f : kFields) EXPECT_EQ(ManufacturingFieldOffset(f.index), f.offset) << f.index;
}

TEST(FlashRecords, SystemFieldsAreTakenFromTheirOffsets) {
    std::vector<uint8_t> system(512, 0);
    Put32(system, 296, 1234);
    Put16(system, 376, 2);  // rear on channel 1
    Put16(system, 378, 1);  // front on channel 0
    const uint8_t cropping[] = {6, 4, 7, 5};
    std::memcpy(system.data() + 416, cropping, 4);
    BoardInformation board;
    TakeSystemData(board, system);
    EXPECT_EQ(board.micrScale, 1234u);
    EXPECT_EQ(board.rearChannel, 1u);
    EXPECT_EQ(board.frontChannel, 0u);
    EXPECT_TRUE(board.channelsValid);
    EXPECT_EQ(std::vector<uint8_t>(board.bottomCropping, board.bottomCropping + 4),
              std::vector<uint8_t>(cropping, cropping + 4));
}

// Every word of the block holds ten times its index, so each value names the word it came from.
TEST(FlashRecords, CalibrationWordsAreTakenByTheirIndexes) {
    std::vector<uint8_t> calib(512, 0);
    for (uint32_t word = 0; word < 128; ++word) Put32(calib, word * 4, word * 10);
    const struct {
        int side;
        uint32_t dpi;
        SideCalibration words;  // red, green, blue, infrared, ultraviolet, gain (low byte), offset
    } kCases[] = {
        {0, 300, {180, 200, 220, 240, 260, 380 & 0xFF, 400}}, {0, 600, {190, 210, 230, 250, 270, 390 & 0xFF, 410}},
        {1, 300, {280, 300, 320, 340, 360, 440 & 0xFF, 460}}, {1, 600, {290, 310, 330, 350, 370, 450 & 0xFF, 470}},
        {0, 400, {180, 200, 220, 240, 260, 380 & 0xFF, 400}},  // only exactly 600 takes the 600-dpi words
    };
    for (const auto& c : kCases) {
        const SideCalibration read = ReadSideCalibration(calib, c.side, c.dpi);
        const SideCalibration& w = c.words;
        EXPECT_EQ(std::vector<int>(
                      {read.red, read.green, read.blue, read.infrared, read.ultraviolet, read.gain, read.offset}),
                  std::vector<int>({w.red, w.green, w.blue, w.infrared, w.ultraviolet, w.gain, w.offset}))
            << "side " << c.side << " at " << c.dpi;
    }
    EXPECT_EQ(ReadThirdGain(calib), 420 & 0xFF);
    EXPECT_EQ(ReadThirdOffset(calib), 430);
}

}  // namespace
