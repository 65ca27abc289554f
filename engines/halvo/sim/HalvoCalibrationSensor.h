// The simulated Halvo scanner's sensors as its calibration sees them: a dark acquisition (the
// CIS test block with flags 0x45) captures, at the AFE offset of its block, kDarkCaptureLines
// samples of each of the side's sensor lines, which the side's data (selector 1 front, 2 rear)
// bring line after line; each line's level follows the offset (sim/DarkSensor.h). And its
// compensation tables, read with request 98 and written with request 99.
//
// A scanner of the branch whose CIS record has 28 bytes (the page scanner) takes its dark
// acquisition from that record: word 11 the resolution (6 for 600 dpi, 3 for 300 dpi), word 6
// the lines, and the offset its front end follows: the external front end's offset word (word
// 12) or the internal one's 4 bits in the AFE word (word 5). Its capture comes as the scanner's
// lines (one sample of every sensor pixel each, 5184 at 600 dpi, 2592 at 300 dpi), each byte
// inverted as the scanner sends its images, and the image size of the side tells it.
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

// A sensor of the 28-byte record whose pixels are all above the black level (a mean of their
// samples above 1) from offset `offset` on, and at or below it one code lower.
SORVEL_EXPORT DarkSensor WideSensorClearingAt(int offset, uint32_t seed = 1);

// The dark model of a scanner of the 28-byte record.
struct WideDarkModel {
    bool enabled = false;
    bool externalAfe = false;  // its sensor's offset is the external front end's
    // The offset from which no pixel clips, at 600 and at 300 dpi, by front end.
    int internalClearsAt[2] = {6, 5};
    int externalClearsAt[2] = {93, 88};
    uint32_t pixels = 0;  // of the capture waiting
    int clearsAt = 0;     // of the capture waiting
};

struct HalvoCalibrationSensor {
    DarkSensor sides[2] = {HalvoSensorClearingAt(5, 1), HalvoSensorClearingAt(5, 2)};  // front, rear
    WideDarkModel wide;
    bool darkPending = false;
    int darkOffset = 0;
    uint32_t darkSamples = 0;
    uint32_t captures = 0;
    std::vector<uint8_t> tables;  // the compensation tables as the host last wrote them
    uint16_t tablesValue = 0;     // the wValue of that write
    bool receivingTables = false;
    uint32_t tablesExpected = 0;
};

// Takes the CIS test block of `length` bytes (at least 16): a dark acquisition's offset and
// lines are kept for the next read.
void TakeCisTestBlock(HalvoCalibrationSensor& sensor, const uint8_t* block, uint32_t length);
// The dark capture of side `side` (0 front, 1 rear), when a dark acquisition waits; else empty.
std::vector<uint8_t> TakeDarkCapture(HalvoCalibrationSensor& sensor, uint32_t side);
// The image size record {pixels a line, lines, valid pixels, format} of the dark capture of a
// scanner of the 28-byte record; false when none waits.
bool DarkCaptureSize(const HalvoCalibrationSensor& sensor, uint16_t (&reply)[4]);

}  // namespace sim
