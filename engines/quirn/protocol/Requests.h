// The Quirn scanner's vendor requests: the bRequest of each control transfer the engine sends
// and the simulated scanner answers. Where one number serves two directions or two commands,
// each has its own name. Setup values, data stages and bulk transfers are those of the command
// that sends the request.
#pragma once

#include <cstdint>

namespace quirn {

// wValue of the FPGA flash command of request 25 (a flash read has 0).
inline constexpr uint16_t kFpgaSectorValue = 4096;
// The FPGA register the FPGA check reads: non-zero once the FPGA holds its configuration.
inline constexpr uint16_t kFpgaStatusRegister = 0;

enum Request : uint8_t {
    kReadStatus = 1,           // IN: the 32-bit status word; value and index carry the read counter
    kReadPhotocells = 2,       // IN: the 32-bit photocell word
    kReadImageSize = 3,        // IN: geometry of the next image of a side
    kAcquiredData = 4,         // OUT: data type and bank; the data follow on pipe 0x81
    kInkjetData = 5,           // OUT: a print header; the print data follow on pipe 1
    kCompensationTables = 5,   // OUT with value 5: a compensation-table set follows on pipe 1
    kResolutionListEntry = 6,  // OUT: one entry of the acquisition resolution list
    kPostAcquisition = 16,     // OUT: the 7-byte post-acquisition command
    kFeedDocument = 17,        // OUT: the 17-byte feed record
    kRebootBoard = 18,         // OUT
    kFirmwareText = 19,        // IN: the 64-byte firmware version text
    kFirmwareVersion = 20,     // IN: the 32-bit firmware version
    kFpgaFlashFirst = 21,      // OUT: the first FPGA flash command, no value
    kFpgaFlashSecond = 22,     // OUT: the second FPGA flash command, no value
    kPromStatus = 23,          // IN: one byte, the programming status of a download
    kFpgaFlashValue = 24,      // OUT: the FPGA flash command of a value, in wValue
    kReadFlashMemory = 25,     // OUT: the whole flash follows on pipe 0x81
    kFpgaRegister = 25,        // IN: value an FPGA register, its byte; OUT: the byte written to it
    kFpgaFlashSector = 25,     // OUT with value kFpgaSectorValue: the FPGA flash command of a sector
    kFpgaProgramming = 32,     // OUT: FPGA programming data
    kWriteEeprom = 33,         // OUT: at most 32 bytes from address 8 on
    kReadEeprom = 34,          // IN: at most 128 bytes
    kCaptureMicr = 35,         // OUT: start (1) or stop (0) a magnetic capture
    kReadPhotocellDacs = 36,   // IN: the 9 photocell DAC values
    kMotorForward = 37,        // OUT: a 16-byte motor run
    kMotorBackward = 39,       // OUT: a 16-byte motor run
    kInkjetPrint = 40,         // OUT
    kGammaTable = 78,          // OUT: value the table kind; the 512-byte table follows on pipe 1, or on 0x81 for kind 3
    kMotorStatsCount = 41,     // IN: the number of motor statistics samples
    kWritePhotocellDacs = 51,  // OUT: the 9 photocell DAC values
    kTestInterface = 58,       // IN and OUT: the test interface's sub-commands
    kTestDoubleFeed = 59,      // OUT: the double-feed detector's tests
    kFpgaSerialWrite = 65,     // OUT: 1 to 255 bytes for the FPGA serial channel
    kFpgaSerialLength = 66,    // IN: bytes waiting on the FPGA serial channel
    kFpgaSerialRead = 67,      // IN: 1 to 255 bytes from the FPGA serial channel
    kCompensationTable = 71,   // OUT: value and index the caller's; the table is the data stage
    kReadHistorical = 73,      // OUT: the 512 bytes of usage counters follow on pipe 0x81
    kMagCard = 75,             // IN: the last card's raw record; OUT: card polling on or off
    kResetHistorical = 80,     // OUT: clear a set of usage counters
    kCisValues = 80,           // IN: the 18 bytes of CIS calibration values
    kReadFactoryData = 81,     // OUT: the FACTORY_DATA block follows on pipe 0x81
    kReadSerialNumber = 81,    // OUT with value 1 and index 1: the block whose first word is the serial
    kWriteFactoryData = 82,    // OUT: the FACTORY_DATA block follows on pipe 1
    kMiniCisCalibration = 82,  // OUT: value on (1) or off (0), index the lights' target
    kReadSorterError = 83,     // IN: the 32-bit sorter error
    kFirmwareLog = 87,         // IN: the size of the firmware log; the log follows on pipe 0x81
    kFrankingSensorPwm = 88,   // OUT
    kReadSystemData = 90,      // OUT: the SYSTEM_DATA block follows on pipe 0x81
    kWriteSystemData = 91,     // OUT: the SYSTEM_DATA block follows on pipe 1
    kReadDeviceData = 92,      // OUT: the DEVICE_DATA block follows on pipe 0x81
    kWriteDeviceData = 93,     // OUT: the DEVICE_DATA block follows on pipe 1
    kRestoreFactoryData = 95,  // OUT: the device data go back to their factory values
    kPrinterStatus = 97,       // IN: the 32-bit printer status
    kLiftCommand = 98,         // OUT
    kReadCompensationTables = 99,     // OUT: the compensation-table set in use follows on 0x81
    kEndManufacturingTransfer = 101,  // OUT
    kPurgePrinter = 102,              // OUT
    kQvtWarming = 103,                // OUT: warming on (1) or off (0)
    kQvtTemperature = 104,            // IN: the temperature; OUT: the warming target
    kMaintenanceService = 105,        // OUT: a maintenance-station service
    kOverrideFlashParam = 106,        // OUT: index the block; 8 bytes: the parameter and its value
    kWriteImgCompData = 108,          // OUT: the IMG_COMP_DATA block follows on pipe 1
    kReadImgCompData = 109,           // OUT: the IMG_COMP_DATA block follows on pipe 0x81
    kWriteCalibData = 110,            // OUT: the CALIB_DATA block follows on pipe 1
    kReadCalibData = 111,             // OUT: the CALIB_DATA block follows on pipe 0x81
    kFreeTrack = 112,                 // IN: clears the track; the 32-bit track state, polled
    kEventData = 113,                 // IN: two words of an event; OUT: one word for an event
    kSwitchAlign = 114,               // OUT
    kDocumentsPerMinute = 115,        // OUT: 2 bytes
    kCaptureImage = 116,              // OUT
    kImageLeds = 117,                 // OUT: LED times
    kAdGains = 118,                   // OUT: 6 bytes
    kAdOffsets = 119,                 // OUT: 6 bytes
    kResolutionCodes = 120,           // OUT: 4 bytes of resolution codes
    kSorterParameter = 121,           // IN: a 48-byte parameter record; OUT: a parameter's value
    kDeviceFeatures = 122,            // OUT: the 14-byte device-features record
    kDoubleFeedSetting = 123,         // OUT: 1 byte
    kDoubleFeedResult = 124,          // IN: a 40-byte ultrasonic record, or the result byte
    kSensorTypes = 128,               // IN: the 12-byte CIS types record
    kFpgaVersion = 150,               // IN: the 32-bit FPGA version
    kWriteFlash = 151,                // OUT: a download of whole 512-byte blocks on pipe 1
    kWriteFpga = 152,
    kWriteFirmware = 153,
    kBatteryStatus = 154,  // IN: two bytes and a 16-bit value
    kWriteFirmwareUnlocked = 155,
    kWriteFlashUnlocked = 156,
    kBoardRevision = 160,      // IN: the 32-bit board revision
    kUserConfiguration = 161,  // OUT: a configuration's data; IN: the configuration in force
    kMicrSize = 191,           // IN: the number of magnetic samples
    kCisTest = 232,            // OUT: the 16-byte CIS test record
    kFrankingStamp = 243,      // OUT: the stamp value in wValue
    kSolenoid = 245,           // OUT
    kFirstLed = 246,           // OUT: each of the three LED requests toggles its LED
    kSecondLed = 247,
    kLastLed = 248,
    kTestMode = 249,     // OUT: a test mode and its data
    kDeviceFlags = 253,  // OUT: the device flags in wValue
};

}  // namespace quirn
