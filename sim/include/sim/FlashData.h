// The data a simulated scanner keeps in its flash: the five data blocks, the usage counters and
// the sorter parameters, built at power-on from the scanner's description.
//
// DEVICE_DATA describes the model (little-endian words): 0 pockets, 1 documents per minute,
// 2 printer kind (0 none, 1 single-line ink-jet, 2 multi-line), 3 printer lines, 4 feature
// flags (bit 0 maintenance station, 1 drop counter, 2 mechanical reversibility, 3 franking,
// 4 ultrasonic double-feed detector), 5 magnetic head, 6 configuration word, 7 alignment value,
// 8 highest resolution, 9 highest card resolution; from word 16 the capability value of each
// feature number (16 + number), and from byte 320 the 11-byte model text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ScannerDescription.h"

namespace sim {

enum FlashBlock : uint32_t { kFactoryData = 0, kDeviceData = 1, kSystemData = 2, kCalibData = 3, kImgCompData = 4 };
inline constexpr uint32_t kFlashBlocks = 5;
inline constexpr uint32_t kFlashBlockBytes[kFlashBlocks] = {512, 1536, 512, 512, 30848};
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
    std::array<std::vector<uint8_t>, kFlashBlocks> blocks;
    std::vector<uint8_t> historical;  // 128 counters
    std::vector<SorterParameter> sorterParameters;
};

SORVEL_EXPORT FlashData BuildFlashData(const ScannerDescription& description, uint32_t serialNumber);

// 32-bit little-endian words of a block.
SORVEL_EXPORT uint32_t ReadWord(const std::vector<uint8_t>& block, size_t offset);
SORVEL_EXPORT void WriteWord(std::vector<uint8_t>& block, size_t offset, uint32_t value);

}  // namespace sim
