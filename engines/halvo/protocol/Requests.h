// The Halvo scanner's vendor requests: the bRequest of each control transfer the engine sends
// and the simulated scanner answers, the bulk endpoints behind the read and write selectors,
// and the words and records that travel in the setup packets. Where one number serves two
// directions or two commands, each has its own name.
#pragma once

#include <cstdint>

namespace halvo {

inline constexpr uint16_t kProductId = 0x0010;

enum Request : uint8_t {
    kLinkSend = 19,                 // OUT: one link frame
    kLinkReceive = 20,              // IN: the reply frame of the last query
    kFpgaCheck = 25,                // IN: one status byte; wValue the device's FPGA check word
    kFpgaProgramming = 32,          // OUT: FPGA programming bytes
    kWriteEeprom = 33,              // OUT: wValue the address (8 or above), at most 32 bytes
    kReadEeprom = 34,               // IN: wValue the address, at most 128 bytes
    kReadStatus = 34,               // IN with wValue 0 and wLength 3: the 24-bit status word
    kImageLeds = 35,                // OUT: image LED currents
    kReadPhotocells = 35,           // IN: the photocell byte (a word on a scanner of the branch)
    kAdGains = 36,                  // OUT: analog front-end gains
    kAdOffsets = 37,                // OUT: the six analog front-end offsets
    kAcquiredData = 39,             // OUT: wValue the data selector, wIndex the blocks; data by bulk
    kInkjetData = 40,               // OUT: ink-jet job header; the print data follow by bulk
    kPrintHeadPulse = 41,           // OUT: one byte, 1 on, 0 off
    kDeviceFeatures = 44,           // OUT: the 10-byte device configuration record
    kAcquisitionDpi = 53,           // OUT: four resolution bytes
    kDoubleFeedSetting = 57,        // OUT: one setting byte
    kDoubleFeedResult = 64,         // IN: wIndex 0, 4 bytes; wIndex 1, the ultrasonic result bytes
    kFpgaSerialWrite = 65,          // OUT with wValue 1: 1 to 255 bytes for the FPGA serial channel
    kFpgaSerialLength = 66,         // IN with wValue 1: bytes waiting on that channel
    kFpgaSerialRead = 67,           // IN with wValue 1: 1 to 255 bytes from it
    kRebootBoard = 70,              // OUT: the board restarts
    kCompensationTable = 71,        // OUT: one compensation table
    kPrinterStatus = 72,            // IN: the 4-byte ink-jet printer status
    kQvtWarming = 73,               // OUT: wValue on or off, one byte 0
    kQvtTemperature = 74,           // IN: 4 bytes, the head temperature
    kQvtWarmingTarget = 74,         // OUT: one byte, the warming target
    kMagCardData = 75,              // IN: the card's data
    kMagCardPolling = 75,           // OUT: one byte, 1 on, 0 off
    kCisValues = 80,                // IN: the 18 CIS calibration bytes
    kWritePhotocellDacs = 81,       // OUT: the five photocell DAC levels
    kMiniCisCalibration = 82,       // OUT: starts the mini CIS calibration
    kDocumentLength = 83,           // IN: 4 bytes
    kSorterError = 84,              // IN: 16 bytes, the error code and three data words
    kImageSize = 87,                // IN: wValue the data selector, 8 bytes
    kFrankingSensorPwm = 88,        // OUT: wValue level x 220 / 100
    kLogSize = 89,                  // IN: bytes of the firmware log or motor history to follow by bulk
    kBinarizationTest = 90,         // OUT
    kBinarizationSettings = 91,     // OUT: wValue the settings bits
    kBinarizationParams = 92,       // IN: 2 bytes
    kOperationsFlags = 96,          // OUT: wValue the operations flags
    kJamDetails = 97,               // IN: 4 bytes
    kReadCompensationTables = 98,   // OUT: the tables follow by bulk IN
    kWriteCompensationTables = 99,  // OUT: the tables follow by bulk OUT
    kReloadFlashParams = 100,       // OUT
    kFlashResource = 101,           // IN: wValue the resource 0..15; 12 bytes {address, size, first page}
    kFlashLayoutBlock = 102,        // IN: 128 bytes; bytes 64..127 all "M" or all "N": the flash has resources
    kDiagnostic = 116,              // OUT or IN: a 64-byte diagnostic block; wValue 0xFFFF reads
    kCompressionSettings = 128,     // OUT: {front, 0, rear, 0}
    kScanColour = 129,              // OUT: {front code, 0, rear code, 0}
    kPause = 130,                   // OUT: the pause record, 1 or 6 bytes
    kPostAcquisition = 131,         // OUT: {continue code, value 1, value 2}
    kEnableFeeder = 132,            // OUT: wValue 0 enables, 1 disables
    kAdfCommand = 190,              // OUT: wValue the command byte, wIndex its parameter, no data
    kAdfReply = 191,                // IN: 3 bytes {answered, status, result character}
    kReadHistorical = 208,          // OUT: the historical block follows by bulk IN
    kWriteHistorical = 209,         // OUT: wValue the counter group to reset
    kWriteManufacturing = 210,      // OUT: the manufacturing block follows by bulk OUT
    kReadManufacturing = 211,       // OUT: the 528-byte manufacturing block follows on 0x83
    kFirmwareVersion = 223,         // IN: the 32-bit firmware version word
    kGrabMicr = 224,                // OUT: starts a magnetic-signal capture
    kFirmwareText = 225,            // IN: the 64-byte firmware description
    kFlashRead = 212,               // OUT: wValue 2048; the flash image follows on read selector 5
    kFlashWrite = 226,              // OUT: wIndex the 528-byte pages that follow by bulk OUT
    kFlashProgramWithBoot = 227,    // OUT: programs the received image, boot partition included
    kReadPhotocellDacs = 228,       // IN: the five photocell DAC levels
    kMotorTestProfile = 229,        // OUT: wValue PWM, wIndex motor, a 16-byte profile
    kMotorStats = 230,              // IN: 22 bytes
    kCisTest = 232,                 // OUT: 16 bytes
    kMotorTestProfileMode0 = 233,   // OUT: as 229, for test mode 0
    kPrintHeadTest = 234,           // OUT
    kFlashProgram = 236,            // OUT: programs the received image but the boot partition
    kPromStatus = 237,              // IN: one byte
    kJpegEncoderTest = 239,         // OUT
    kMotorControlTable = 241,       // OUT: wValue 1 also stores in flash, wIndex the table
    kJpegSizes = 242,               // IN: 8 bytes
    kFrankingParam1 = 243,          // OUT: wValue level x 660 / 100
    kMicrFifoSizes = 244,           // IN: eight 16-bit sizes
    kSolenoid = 245,                // OUT: one solenoid pulse
    kLedToggleFirst = 246,          // OUT: toggles LED 0 (247 LED 1, 248 LED 2)
    kLedToggleLast = 248,
    kTestMode = 249,               // OUT: wValue the mode 0 to 4, the test data
    kMicrSize = 252,               // IN: 4 bytes, the 16-bit samples waiting
    kReadMotorControlTable = 253,  // IN: wValue the table, 64 bytes
};

inline constexpr uint32_t kFlashResourceBytes = 12;
inline constexpr uint32_t kFlashLayoutBlockBytes = 128;

// Reads of the status word and of the scanner memory share request 34.
inline constexpr uint32_t kStatusBytes = 3;

// The factory's printer record, in the protected first bytes of the scanner memory (request 34 at
// address 0; the host writes from address 8 on): byte 0 is 1 when the scanner carries an ink-jet
// printer (an unwritten memory reads 0xFF), byte 1 its head (0 the Olivetti head, 1 the HP 51645
// head), byte 2 the text lines it prints (0 every row of the head).
inline constexpr uint16_t kPrinterRecordAddress = 0;
inline constexpr uint32_t kPrinterRecordBytes = 8;
enum PrinterRecordByte : uint32_t { kPrinterPresentByte = 0, kPrinterHeadByte = 1, kPrinterLinesByte = 2 };
inline constexpr uint8_t kPrinterPresent = 1;

// The bulk endpoints of the read and write selectors. Read selectors 0 to 2 carry image and
// magnetic data, 5 the manufacturing, flash and historical blocks and the compensation tables,
// 6 the motor statistics and the firmware log; every bulk write goes on write selector 1.
inline constexpr uint8_t ReadEndpoint(uint32_t selector) {
    constexpr uint8_t kEndpoints[] = {0x82, 0x84, 0x86, 0x88, 0x87, 0x83, 0x85};
    return selector < sizeof kEndpoints ? kEndpoints[selector] : 0;
}
inline constexpr uint8_t WriteEndpoint(uint32_t selector) {
    return selector < 4 ? static_cast<uint8_t>(2 * (selector + 1)) : static_cast<uint8_t>(selector);
}
inline constexpr uint32_t kBulkWriteSelector = 1;
inline constexpr uint32_t kBlockReadSelector = 5;
inline constexpr uint32_t kServiceReadSelector = 6;

// The manufacturing block that request 211 announces; its first 32-bit word is the serial number.
inline constexpr uint32_t kManufacturingBlockBytes = 528;
// The historical block that request 208 announces on the same endpoint; request 209 resets one
// of its three counter groups.
inline constexpr uint32_t kHistoricalBlockBytes = 2112;
inline constexpr uint32_t kHistoricalGroups = 3;

// The operations flags of request 96 (wValue, high byte 0). Bits 0, 1, 2 and 4 are the
// document switches (each set when its switch is off); bit 3 keeps the scanner out of power
// saving; bits 5 and 6 are set when the first and second flags are off.
inline constexpr uint16_t kFlagsNoDocumentSwitches = 0x17;
inline constexpr uint16_t kFlagNoPowerSaving = 0x08;
inline constexpr uint16_t kFlagFirstOff = 0x20;
inline constexpr uint16_t kFlagSecondOff = 0x40;
// The bits of request 96 that the caller's first, second and third flags set when 0.
inline constexpr uint16_t OperationsCallerFlags(uint32_t first, uint32_t second, uint32_t third) {
    return static_cast<uint16_t>((first == 0 ? kFlagFirstOff : 0) | (second == 0 ? kFlagSecondOff : 0) |
                                 (third == 0 ? kFlagNoPowerSaving : 0));
}

// Acquired-data selectors of request 39 and 87 (wValue) and the read selectors that bring the data.
inline constexpr uint16_t kMicrDataSelector = 0;
// The motor history: data selector 15, brought in blocks of 8192 bytes on read selector 2.
inline constexpr uint16_t kMotorHistorySelector = 15;
inline constexpr uint32_t kMotorHistoryReadSelector = 2;
inline constexpr uint32_t kMotorHistoryBlockBytes = 8192;
inline constexpr uint32_t kMicrBlockBytes = 128;

// The flash of requests 212 and 226: whole 528-byte pages, 2048 of them in a read.
inline constexpr uint32_t kFlashPageBytes = 528;
inline constexpr uint16_t kFlashReadPages = 2048;
// PROM statuses of request 237: 1 to 3 programming, 4 failed, 5 finished, 0 idle.
enum PromStatus : uint8_t {
    kPromIdle = 0,
    kPromErasing = 1,
    kPromWriting = 2,
    kPromVerifying = 3,
    kPromFailed = 4,
    kPromFinished = 5,
};

// Compensation tables of requests 98 (read back on selector 5) and 99 (written on the bulk OUT
// pipe): 10240 bytes on a full-image board, whose command's bit 7 reads them back and bit 6 is
// the write's wValue; 5120 bytes on the second board variant, whose command 255 writes block 0
// with its tables and block 255 with the request alone.
inline constexpr uint32_t kCompensationTablesBytes = 10240;
inline constexpr uint32_t kVariantCompensationTablesBytes = 5120;
inline constexpr uint8_t kTablesReadBackBit = 0x80;
inline constexpr uint8_t kTablesValueBit = 0x40;
inline constexpr uint8_t kTablesWriteCommand = 255;
inline constexpr uint8_t kTablesRequestOnlyBlock = 255;

// Motor-control tables of requests 241 and 253.
inline constexpr uint32_t kMotorTables = 3;
// The motor-control table of the automatic document feeder's six values, after the three.
inline constexpr uint32_t kAdfMotorTable = 3;
inline constexpr uint32_t kMotorTableBytes = 64;
// Word 14 of motor-control table 0: the switches of the first and second motor.
inline constexpr uint32_t kMotorSwitchesWord = 14;
inline constexpr uint32_t kMotorP1StopAfterBit = 1u << 0;
inline constexpr uint32_t kMotorP2StopAfterBit = 1u << 1;
inline constexpr uint32_t kMotorFlipScannerBit = 1u << 2;
inline constexpr uint32_t kMotorStoreStatsBit = 1u << 3;
inline constexpr uint32_t kMotorNotFromFrontNipBit = 1u << 4;
inline constexpr uint32_t kDiagnosticBlockBytes = 64;
inline constexpr uint16_t kDiagnosticRead = 0xFFFF;

}  // namespace halvo
