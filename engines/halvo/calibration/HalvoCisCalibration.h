// The Halvo device's CIS calibration services: the CIS values the scanner reports (request
// 80, read until its calibration no longer runs), its own mini calibration (request 82), the
// automatic offset calibration of the front sensor at connection with the bisection of the
// 4-bit AFE offset on dark images, and the compensation tables sent to or read from the
// scanner (requests 98 and 99).
//
// The dark acquisition is the CIS test block (request 232) {flags 0x45, lights 0, AFE = E bit
// and the offset tried, 36 lines, timing 0}; the side's data (selector 1 front, 2 rear) then
// bring 36 samples of each sensor line, line after line. A line whose mean is 2 or less is
// clipped black. The search starts at offset 7 between the limits 0 and 15: a trial with black
// lines becomes the low limit, one without the high limit, the next trial lies half way, and
// once the limits are less than 2 apart the offset is the low limit when it had no black line,
// else the high one (an unmeasured limit counts as without).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "halvo/protocol/HalvoCommands.h"

namespace halvo {

// The CIS record of request 80: nine 16-bit words, or eleven on a scanner whose sensor also has
// an external analog front end.
inline constexpr uint32_t kCisRecordBytes = 18;
inline constexpr uint32_t kExtendedCisRecordBytes = 22;

// The CIS values as the device keeps them: the running word widened to 32 bits, then the
// other 16-bit words of the scanner's record (the last two 0 in a record of nine words).
struct CisValues {
    uint32_t running = 0;
    uint16_t leds[4] = {};  // red, green, blue, infrared
    uint16_t afe = 0;       // bit 7 E, bits 6-4 PGA, bits 3-0 the offset
    uint16_t shading = 0;
    uint16_t gainRange = 0;
    uint16_t error = 0;
    uint16_t eafeDac = 0;  // the external front end's offset DAC
    uint16_t pga = 0;      // and its gain
};

struct DarkLineStats {
    uint32_t count = 0;  // lines whose mean is at most the threshold
    uint32_t maximum = 0;
    uint32_t minimum = 255;
    uint32_t average = 0;
};

// What the calibration reads of its device.
class CisCalibrationOwner {
public:
    // 0 for the tables of 10240 bytes, any other variant 5120.
    virtual uint32_t DeviceVariant() const = 0;
    // VpTarget (0 or 100 to 1500).
    virtual uint16_t VpTarget() const = 0;
    // The acquisition resolutions of the front and rear side, and the one of calibration.
    virtual void Resolutions(uint32_t& front, uint32_t& rear) const = 0;
    virtual uint32_t CalibrationResolution() const = 0;
    // The bytes of the scanner's CIS record, kCisRecordBytes or kExtendedCisRecordBytes.
    virtual uint32_t CisRecordBytes() const { return kCisRecordBytes; }

protected:
    ~CisCalibrationOwner() = default;
};

class CHalvoCisCalibration {
public:
    static constexpr uint32_t kDarkLines = 36;
    static constexpr uint32_t kDarkThreshold = 2;
    static constexpr uint32_t kImageBytes = 0x800000;
    // A scanner still running its calibration after this many reads is given up.
    static constexpr uint32_t kMaxCisReads = 2000;

    CHalvoCisCalibration(CHalvoCommands& commands, CisCalibrationOwner& owner) : commands_(commands), owner_(owner) {}
    CHalvoCisCalibration(const CHalvoCisCalibration&) = delete;
    CHalvoCisCalibration& operator=(const CHalvoCisCalibration&) = delete;

    // The values of `mode` (wIndex: 0 the current ones; an extended record's scanner also keeps
    // 6 those of 600 dpi and 3 those of 300 dpi), read under the command mutex until the
    // scanner's calibration no longer runs (at most kMaxCisReads reads).
    int MiniUploadCISValues(CisValues* record, int reportErrors, uint16_t mode = 0);
    // 1 when the scanner's calibration ended without an error word.
    int MiniCISCalibration(uint32_t mode);
    // The AFE offsets of the sides asked for (front first); 1 when the last side asked for was
    // calibrated. `offsets` gets the front and rear offset.
    int ImageOffsetCalibration(int offsets[2], bool front, bool rear);
    // The front side's calibration with its time and report: trap 24 when it fails.
    int RunOffsetCalibration();
    bool OffsetsCalibrated() const { return calibrated_; }
    const int* Offsets() const { return offsets_; }
    // Command bit 7 reads the tables back, else writes them (variant 0, wValue bit 6 of the
    // command); other variants: command 0 reads, 255 writes block 0 or sends block 255 alone.
    // `tables` holds kCompensationTablesBytes (variant 0) or kVariantCompensationTablesBytes.
    int SendCompensationTables(uint8_t* tables, uint8_t command, uint8_t block);

    // Statistics of the dark lines of `size` bytes of samples, `samples` of each line.
    static bool GetDarkLineStats(const uint8_t* image, uint32_t size, uint32_t samples, uint32_t threshold,
                                 DarkLineStats& stats);

private:
    uint32_t Tag() const { return commands_.Owner().LogSerial(); }
    int SendCisBlock(uint16_t flags, const uint16_t leds[4], uint16_t afe, uint16_t lines);

    CHalvoCommands& commands_;
    CisCalibrationOwner& owner_;
    bool calibrated_ = false;
    int offsets_[2] = {};
};

}  // namespace halvo
