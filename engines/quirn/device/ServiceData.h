// The scanner's service data as the device reads it: the board information taken from the
// manufacturing and system blocks at connection, the manufacturing fields and usage-counter
// rows by their numbers, the counters handed to SNMP reporting and the SNMP device states.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "device/DeviceState.h"
#include "platform/wintypes.h"

inline constexpr uint32_t kManufacturingBlockBytes = 512;
inline constexpr uint32_t kManufacturingSetBytes = 128;
inline constexpr uint32_t kHistoricalReadBytes = 512;
inline constexpr uint32_t kHistoricalBufferBytes = 2048;
inline constexpr uint32_t kHistoricalRows = 40;
inline constexpr uint32_t kSnmpHistoricalCounters = 15;
inline constexpr uint32_t kPhotocellLevels = 9;
inline constexpr char kNoBoardText[] = "xxxxxxxxx";

struct BoardInformation {
    char serialText[12] = {};  // "%09u" of the serial number
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint16_t manufacturingPair[2] = {};
    uint32_t manufacturing24 = 1;
    uint8_t variantFlags[2] = {};
    uint8_t variantValue = 0;
    uint32_t manufacturing40 = 0;
    uint8_t ultrasonicRevision = 0;
    uint32_t frontChannel = 1;
    uint32_t rearChannel = 0;
    // The two sides on the two AFE channels, 0 and 1, one each: the LED block, the gains and
    // the offsets are laid out by them.
    bool channelsValid = true;
    uint32_t micrScale = 0;          // the MICR signal scale of SYSTEM_DATA
    uint8_t bottomCropping[4] = {};  // rear second, rear first, front second, front first
    uint8_t photocellLevels[kPhotocellLevels] = {};
    uint8_t capabilityFlags[3] = {1, 1, 1};
    uint32_t fixedValues[4] = {77, 20, 10, 8};
    uint32_t fixedWords[3] = {0x00460003, 0x00500003, 0x00550005};
};

// Fills the manufacturing part of the record from a FACTORY_DATA block, the system part from a
// SYSTEM_DATA block; both leave their defaults for a block that is too short.
void TakeManufacturingData(BoardInformation& board, const std::vector<uint8_t>& factory);
void TakeSystemData(BoardInformation& board, const std::vector<uint8_t>& system);

// The byte offset of a manufacturing field by its index (index 0 is the whole block); -1 for
// an index that has none.
int ManufacturingFieldOffset(uint32_t index);

// The word of the usage-counter block a row reads (row 0 is the whole buffer).
uint32_t HistoricalRowWord(uint32_t row);

// The 15 counters of the SNMP historical-data set from the counter block.
std::array<uint32_t, kSnmpHistoricalCounters> SnmpHistoricalSet(const std::vector<uint8_t>& counters);

// A little-endian word of a block; 0 past its end.
uint32_t BlockWord(const std::vector<uint8_t>& block, size_t offset);
