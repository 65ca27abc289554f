// The simulated Halvo scanner's sensors as its calibration sees them: a dark acquisition (the
// CIS test block with flags 0x45) captures, at the AFE offset of its block, kDarkCaptureLines
// samples of each of the side's sensor lines, which the side's data (selector 1 front, 2 rear)
// bring line after line; each line's level follows the offset (sim/DarkSensor.h). And its
// compensation tables, read with request 98 and written with request 99.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/DarkSensor.h"

namespace sim {

inline constexpr uint32_t kHalvoSensorLines = 1280;
inline constexpr uint16_t kDarkAcquisitionFlags = 0x45;

// A sensor whose lines are all above the black level (a mean above 2) from AFE offset
// `offset` (0 to 15) on, and mostly at or below it one code lower.
SORVEL_EXPORT DarkSensor HalvoSensorClearingAt(int offset, uint32_t seed = 1);

struct HalvoCalibrationSensor {
    DarkSensor sides[2] = {HalvoSensorClearingAt(5, 1), HalvoSensorClearingAt(5, 2)};  // front, rear
    bool darkPending = false;
    int darkOffset = 0;
    uint32_t darkSamples = 0;
    uint32_t captures = 0;
    std::vector<uint8_t> tables;  // the compensation tables as the host last wrote them
    uint16_t tablesValue = 0;     // the wValue of that write
    bool receivingTables = false;
    uint32_t tablesExpected = 0;
};

// Takes the CIS test block: a dark acquisition's offset and lines are kept for the next read.
void TakeCisTestBlock(HalvoCalibrationSensor& sensor, const uint8_t block[16]);
// The dark capture of side `side` (0 front, 1 rear), when a dark acquisition waits; else empty.
std::vector<uint8_t> TakeDarkCapture(HalvoCalibrationSensor& sensor, uint32_t side);

}  // namespace sim
