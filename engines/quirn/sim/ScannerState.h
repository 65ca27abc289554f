// The simulated Quirn scanner's state: its status and identity, its EEPROM, flash and
// firmware memory, its diagnostics, the acquisition and calibration commands it received, its
// sensors and its printer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quirn/sim/DiagnosticState.h"
#include "quirn/sim/FirmwareMemory.h"
#include "quirn/sim/FlashData.h"
#include "quirn/sim/PrinterModel.h"
#include "sim/DarkSensor.h"
#include "sim/FamilySimulator.h"
#include "usbkit/UsbSetupPacket.h"

namespace sim {

// The ultrasonic double-feed detector's configuration, as last sent over the FPGA serial channel.
struct UltrasoundConfig {
    bool received = false;
    uint32_t configuration = 0;
    uint16_t pulse = 0;
    uint8_t parameter = 0;
};

// The image-acquisition commands as the scanner last received them.
struct AcquisitionCommands {
    std::map<uint32_t, std::vector<uint8_t>> resolutionList;  // request 6, by list index
    std::vector<uint8_t> resolutionCodes;                     // request 120
    std::vector<uint8_t> leds;                                // request 117
    uint32_t ledPasses = 0;
    std::vector<uint8_t> gains;            // request 118
    std::vector<uint8_t> offsets;          // request 119
    std::vector<UsbSetupPacket> captures;  // request 116
    std::vector<uint8_t> postAcquisition;  // request 16
    // The image of the last capture of each side (front, rear), until it is read.
    std::vector<uint8_t> captured[2];
    uint32_t capturedWidth = 0;
};

// The compensation tables (request 5 with value 5; read back with request 99; single tables with
// request 71), the gamma table (request 78) and the flash-parameter overrides (request 106).
struct CalibrationCommands {
    uint32_t pending = 0;  // bytes of a set the host is still to send
    std::vector<uint8_t> receiving;
    std::vector<uint8_t> tables;  // the last whole set
    uint8_t patterns[2] = {};     // front, rear pattern codes of that set
    uint32_t setsReceived = 0;
    bool gammaPending = false;
    std::vector<uint8_t> gamma = std::vector<uint8_t>(512, 0);
    std::vector<std::array<uint32_t, 3>> overrides;  // block, parameter, value
    // Single tables (request 71) by index: the value they came with and their bytes.
    std::map<uint32_t, std::pair<uint32_t, std::vector<uint8_t>>> singleTables;
};

// The FPGA: its flash commands (requests 21, 22, 24 and 25 with value 4096) as they came, the
// programming data (request 32) and its registers (request 25 with one byte). Register 0, its
// status, reads 1: configured.
struct FpgaState {
    std::vector<UsbSetupPacket> flashCommands;
    std::vector<uint8_t> programming;
    std::map<uint16_t, uint8_t> registers = {{0, 1}};
};

// Everything a Quirn scanner keeps beyond what every family's does; tests read and set it
// through ScannerModel::Inspect.
struct SORVEL_EXPORT ScannerState : CommonState {
    uint32_t statusWord = 0;
    uint32_t photocells = 0;
    uint32_t sorterError = 0;
    uint32_t statusReads = 0;
    uint32_t lastStatusCounter = 0;  // the read counter of the last status request
    std::vector<uint8_t> eeprom;
    std::vector<uint8_t> deviceFeatures;  // the last device-features record
    uint32_t deviceFlags = 0;
    uint32_t userConfiguration = 0;
    std::vector<uint8_t> userConfigurationData;
    std::vector<uint8_t> fpgaSerialWritten;  // every byte the host sent on the FPGA serial channel
    std::deque<uint8_t> fpgaSerialPending;   // bytes waiting for the host on that channel
    UltrasoundConfig ultrasound;
    std::map<uint32_t, uint32_t> eventData;  // values the host sent per event number
    uint32_t alignRequests = 0;
    uint32_t manufacturingTransfersEnded = 0;
    uint32_t frankingStamp = 0;
    std::vector<uint8_t> motorStats;  // what an acquired-data read of type 3 returns
    DiagnosticState diagnostics;
    // Identity: what requests 20, 19, 150 and 128 answer. A reboot (request 18) brings
    // the scanner back with the firmware its flash holds, or `firmwareAfterReboot` when that
    // is set.
    uint32_t firmwareVersion = 0;
    std::string firmwareText;
    uint32_t firmwareAfterReboot = 0;
    uint32_t fpgaVersion = 0;
    uint16_t sensorTypes[2] = {};    // front, rear
    uint32_t sensorDetails[2] = {};  // front, rear
    uint32_t reboots = 0;            // reboots asked for since the scanner was plugged in
    FlashData flash;
    FirmwareMemory firmware;         // the flash memory, its downloads and programming statuses
    int32_t pendingFlashWrite = -1;  // block kind whose bytes the host is sending on pipe 1
    std::vector<uint8_t> flashWriteBuffer;
    uint64_t flashStoringUntil = 0;     // the write-done bit shows until then (ms)
    uint32_t historicalResets[3] = {};  // request 80, by counter set
    uint32_t documentsPerMinute = 0;    // request 115
    std::string firmwareLog;            // what request 87 hands over
    AcquisitionCommands acquisition;
    CalibrationCommands calibration;
    FpgaState fpga;
    // The sensors behind the two AFE channels, and the captures taken with them.
    DarkSensor sensors[2];
    uint32_t sensorCaptures = 0;
    uint32_t factoryRestores = 0;             // request 95
    uint8_t battery[4] = {3, 1, 0x10, 0x0E};  // request 154: two bytes and a 16-bit value
    PrinterModel printer;                     // the ink-jet printer (scanners that have one)
};

}  // namespace sim
