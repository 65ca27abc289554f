// The fixed-layout records of the Quirn scanner's vendor requests that the engine builds or reads
// and the simulated scanner parses or answers: byte offsets and sizes. Little-endian throughout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quirn {

// Request 17 OUT, the feed record. Bytes 10 to 14 are 0.
namespace feed_record {
inline constexpr size_t kBytes = 17;
inline constexpr size_t kFeeder = 0;       // 1 cheque feeder, 2 card feeder
inline constexpr size_t kFlags = 1;        // 32 bits, the document flags below
inline constexpr size_t kDocumentId = 5;   // 32 bits
inline constexpr size_t kPocket = 9;       // 0: the host decides later
inline constexpr size_t kPrintAreas = 15;  // older firmware only: the number of print areas
inline constexpr size_t kNozzleCode = 16;  // older firmware only: the first area's nozzle use

// The document flags.
inline constexpr uint32_t kMicr = 0x001;
inline constexpr uint32_t kFrontFirstPass = 0x002;  // the front image, taken before franking
inline constexpr uint32_t kRearImage = 0x008;
inline constexpr uint32_t kRearPrinted = 0x010;
inline constexpr uint32_t kInkJet = 0x020;
inline constexpr uint32_t kTrailingEdge = 0x040;
inline constexpr uint32_t kPirella = 0x080;
inline constexpr uint32_t kPirellaWithReading = 0x100;
inline constexpr uint32_t kPirellaMicrOcrOnly = 0x200;
inline constexpr uint32_t kPrintAreasInCommands = 0x400;
inline constexpr uint32_t kCardReverse = 0x800;  // card reverse acquisition: the scanner reverses cards
}  // namespace feed_record

// Request 122 OUT, the device-features record sent before feeding. Byte 2 is 0.
namespace device_features {
inline constexpr size_t kBytes = 14;
inline constexpr size_t kFrontCisType = 0;
inline constexpr size_t kRearCisType = 1;
inline constexpr size_t kConfiguration = 3;        // the scanner's configuration values, low byte
inline constexpr size_t kPrinterErrors = 4;        // printer-error enable
inline constexpr size_t kUltrasonicDetection = 5;  // 1: double feeds by the ultrasonic detector
inline constexpr size_t kAlignment = 6;
inline constexpr size_t kFrontResolutionCodes = 7;  // low nibble the first resolution, high the second
inline constexpr size_t kRearResolutionCodes = 8;
inline constexpr size_t kHighestPocket = 9;
inline constexpr size_t kPacketTransfer = 10;  // kPacketTransferOn, else 0
inline constexpr size_t kDocumentLength = 11;  // 16 bits
inline constexpr size_t kCaptureMode = 13;     // card true colour or very long documents
inline constexpr uint8_t kPacketTransferOn = 0xFF;
}  // namespace device_features

// Request 16 OUT, the post-acquisition command.
namespace post_acquisition {
inline constexpr size_t kBytes = 7;
inline constexpr size_t kCode = 0;    // continue code, 0 to kMaxCode
inline constexpr size_t kValue1 = 1;  // the pocket, for the codes that send a document on
inline constexpr size_t kValue2 = 2;
inline constexpr size_t kDocumentId = 3;  // 32 bits
inline constexpr uint8_t kMaxCode = 4;
}  // namespace post_acquisition

// Request 121 IN, the record of one sorter parameter: two terminated texts, four 16-bit values.
namespace sorter_parameter {
inline constexpr size_t kBytes = 48;
inline constexpr size_t kDescription = 0;
inline constexpr size_t kDescriptionBytes = 35;  // with its terminator
inline constexpr size_t kUnit = 35;
inline constexpr size_t kUnitBytes = 5;  // with its terminator
inline constexpr size_t kActual = 40;
inline constexpr size_t kDefault = 42;
inline constexpr size_t kMinimum = 44;
inline constexpr size_t kMaximum = 46;
}  // namespace sorter_parameter

// Request 117 OUT, the LED block: the current of each colour on each AFE channel in each capture
// pass, 16 bits each. wIndex says how many passes the capture takes (kShortPasses or kPasses).
namespace led_block {
inline constexpr size_t kPasses = 4;
inline constexpr size_t kShortPasses = 3;
inline constexpr size_t kChannels = 2;
inline constexpr size_t kColours = 4;
inline constexpr size_t kRed = 0;
inline constexpr size_t kGreen = 1;
inline constexpr size_t kBlue = 2;
inline constexpr size_t kInfrared = 3;
inline constexpr size_t kCurrents = kPasses * kChannels * kColours;
inline constexpr size_t kBytes = 2 * kCurrents;
// The place of a current among the block's kCurrents; its bytes start at 2 x that.
constexpr size_t Current(size_t pass, size_t channel, size_t colour) {
    return kChannels * kColours * pass + kColours * channel + colour;
}
}  // namespace led_block

// The ultrasonic detector's configuration, written through the FPGA serial channel (request 65).
namespace ultrasound_configuration {
inline constexpr size_t kBytes = 9;
inline constexpr size_t kTag = 0;            // 16 bits, kTagValue
inline constexpr size_t kConfiguration = 2;  // 32 bits
inline constexpr size_t kPulse = 6;          // 16 bits
inline constexpr size_t kParameter = 8;
inline constexpr uint16_t kTagValue = 0x2408;
}  // namespace ultrasound_configuration

}  // namespace quirn

// The CIS calibration record of request 80: running, red, green, blue, infrared, AFE channel,
// shading, gain range, error.
struct CisCalibrationValues {
    static constexpr uint32_t kValues = 9;
    uint16_t values[kValues];
};
