// The simulated scanner's FACTORY_DATA, SYSTEM_DATA and CALIB_DATA blocks hold its description at
// the literal offsets of the block layouts, so that a misreading shared with the engine shows.
#include <gtest/gtest.h>

#include <vector>

#include "quirn/sim/FlashData.h"

namespace {

uint32_t Half(const std::vector<uint8_t>& block, size_t at) { return block[at] | block[at + 1] << 8; }

TEST(FlashData, BlocksHoldTheDescriptionAtTheLayoutsOffsets) {
    sim::ScannerDescription d;
    d.boardMajor = 3;
    d.boardMinor = 7;
    d.ultrasonicRevision = 5;
    d.frontChannel = 0;
    d.rearChannel = 1;
    d.calibratedLight = 200;
    d.cardReverseAcquisition = true;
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

}  // namespace
