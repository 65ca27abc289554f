// The data a simulated scanner keeps in its flash: the five data blocks, the usage counters and
// the sorter parameters, built at power-on from the scanner's description and its board
// (QuirnBoard.h); DEVICE_DATA as
// quirn/protocol/DeviceData.h lays it out, the factory, system and calibration blocks as
// quirn/protocol/FlashRecords.h does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quirn/protocol/FlashBlocks.h"
#include "sim/ScannerDescription.h"

namespace sim {

inline constexpr uint32_t kHistoricalBytes = 512;

// One setting of the scanner's firmware, as request 121 describes it.
struct SorterParameter {
    std::string description;  // at most 34 characters
    std::string unit;         // at most 4 characters
    uint16_t actual;
    uint16_t defaultValue;
    uint16_t min;
    uint16_t max;
};

struct FlashData {
    std::array<std::vector<uint8_t>, quirn::kFlashBlockKinds> blocks;  // by kind
    std::vector<uint8_t> historical;                                   // 128 counters
    std::vector<SorterParameter> sorterParameters;
};

SORVEL_EXPORT FlashData BuildFlashData(const ScannerDescription& description, uint32_t serialNumber);

// 32-bit little-endian words of a block.
SORVEL_EXPORT uint32_t ReadWord(const std::vector<uint8_t>& block, size_t offset);
SORVEL_EXPORT void WriteWord(std::vector<uint8_t>& block, size_t offset, uint32_t value);

}  // namespace sim
