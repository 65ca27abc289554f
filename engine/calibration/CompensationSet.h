// The compensation-table set the scanner takes before it captures: for each AFE channel its base
// table and the tables of its three capture passes, chosen by the side's acquisition mode from
// the scanner's compensation data at the side's resolution, and the 128-byte block of that data.
//
// Compensation data (IMG_COMP_DATA, 30848 bytes): the 300-dpi set of 12 tables of 1280 bytes at 0,
// the 128-byte block at 15360, the 600-dpi set at 15488; in a set, channel c's table t' lies at
// 1280 x (6c + t'), t' 0 base, 1 white, 2 red, 3 green, 4 blue, 5 infrared.
// The set (12800 bytes): eight slots of 1536 bytes, each holding a 1280-byte table at its start
// (slot 0 channel 0 base, 1 to 3 its passes, slot 4 channel 1 base, 5 to 7 its passes), then
// the 128-byte block at 12288.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace calibration {

inline constexpr uint32_t kCompensationDataBytes = 30848;
inline constexpr uint32_t kCompensationSetBytes = 12800;
inline constexpr uint32_t kCompensationTableBytes = 1280;
inline constexpr uint32_t kCompensationSlotBytes = 1536;
inline constexpr uint32_t kCompensationBlockOffset = 15360;
inline constexpr uint32_t kCompensationBlockBytes = 128;
inline constexpr uint32_t kCompensation600Offset = 15488;
inline constexpr uint32_t kSetBlockOffset = 12288;

// The colours of a side's three passes by its acquisition mode, and the pattern code the
// scanner is told; `tables` false for a mode without compensation tables (10, above 11).
struct PassPattern {
    bool tables = false;
    uint8_t code = 0;
    uint8_t colours[3] = {};  // 1 red, 2 green, 3 blue, 4 infrared, 0 white
};
PassPattern PassPatternOf(uint32_t mode);

struct CompensationSide {
    uint32_t mode = 0;
    uint32_t channel = 0;  // AFE channel 0 or 1
    uint32_t dpi = 300;
};

struct CompensationSet {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kCompensationSetBytes, 0);
    uint8_t frontCode = 0;
    uint8_t rearCode = 0;
};

// The set for the two sides from compensation data of kCompensationDataBytes; a side whose mode
// has no tables leaves its slots zero (and pattern code 0).
CompensationSet BuildCompensationSet(const std::vector<uint8_t>& data, const CompensationSide& front,
                                     const CompensationSide& rear);
// A set of zeros carrying only the block: flat compensation.
CompensationSet FlatCompensationSet(const std::vector<uint8_t>& data);

}  // namespace calibration
