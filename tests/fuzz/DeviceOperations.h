// The device's operations that read a scanner's replies, as the device-replies fuzz target runs
// them and its seed writer records them, and how the replies lie in an input.
//
// An input is a stream: a byte that picks an operation, then the replies that its reads take,
// then the next operation's byte. A reply is a head byte and the reply's bytes: head kReplyFails
// fails the transfer; kReplyWhole and above bring the whole length asked for (what the input
// lacks reads as zeros); a head below kReplyWhole is a short reply of that many bytes for a
// control read, of (head << 8 | next byte) bytes for a bulk read. kTransferMagneticLine takes one
// byte of its own before its replies: the code-line font of the run (taken modulo 9).
#pragma once

#include <cstdint>

class CSorterDevice;

namespace fuzz {

inline constexpr uint8_t kReplyFails = 0xFF;
inline constexpr uint8_t kReplyWhole = 0x80;

// The operations, in the order of their bytes.
enum DeviceOperation : uint8_t {
    kReadStatus,
    kReadSorterError,
    kReadPhotocells,
    kReadFrontImageSize,
    kReadProgressImageSize,
    kReadFrontImage,
    kReadRearImage,
    kReadAcquiredData,
    kReadEventData,
    kReadIdentity,
    kReadConfiguration,
    kReadCisTypes,
    kReadFactoryBlock,
    kReadDeviceBlock,
    kReadSystemBlock,
    kReadCalibrationBlock,
    kReadCompensationBlock,
    kReadCounters,
    kReadCounterRow,
    kReadMagneticSamples,
    kReadStripe,
    kReadDoubleFeedResult,
    kReadUltrasoundResults,
    kReadMotorStats,
    kReadPhotocellDacs,
    kReadCisValues,
    kReadBoardRevision,
    kReadSerialPort,
    kReadEeprom,
    kReadFirmwareLog,
    kFeedingStep,
    kTransferMagneticLine,
    kDeviceOperations  // RunDeviceOperation takes its byte modulo this
};

// Whether the operation of this byte takes a byte of its own.
bool TakesParameter(uint8_t operation);

// Runs one operation on the device (with its byte, for one that takes one); aborts when what it
// kept is not whole (a text not ended inside its field, a count beyond its buffer, a code line
// longer than its record holds).
void RunDeviceOperation(CSorterDevice& device, uint8_t operation, uint8_t parameter = 0);

}  // namespace fuzz
