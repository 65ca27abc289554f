// A device's diagnostic and test commands and what they keep of the scanner: the double-feed
// detector (the ultrasonic module's set-up and results), the interface, motor, LED, solenoid,
// photocell, CIS and test-mode commands, and the board revision. Each reaches the scanner
// through the device's commands under the command mutex; a transfer failure sets device error
// 2, a bad argument device error 37.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/ScannerCommands.h"
#include "quirn/protocol/CommandRecords.h"

// The ultrasonic double-feed detector, as the scanner's configuration describes it.
struct UltrasoundDetector {
    bool present = false;
    uint32_t configuration = 0;
    uint16_t pulse = 0;
    uint8_t parameter = 0;  // the byte of the current parameters it takes
};

class CDeviceDiagnostics {
public:
    static constexpr uint32_t kMotorStatsBytes = 262144;

    explicit CDeviceDiagnostics(ScannerCommands& commands) : commands_(commands) {}
    CDeviceDiagnostics(const CDeviceDiagnostics&) = delete;
    CDeviceDiagnostics& operator=(const CDeviceDiagnostics&) = delete;

    int DoubleFeedingDetection(uint32_t setting, uint32_t shortWait, uint32_t third);
    // The detector's result byte.
    int DoubleFeedingDetectionResult(uint8_t* result);
    // The two 40-byte ultrasonic result records into `buffer` (at least 80 bytes); 1 when one of
    // them was read.
    int GetUltrasoundDfdResult(uint8_t* buffer, uint32_t size);
    int EnableUltrasoundDfdLogging(int flag);
    bool UltrasoundDfdLogging() const { return ultrasoundDfdLogging_; }
    // The ultrasonic module's set-up record, sent through the FPGA serial port.
    int SendUltrasoundCfgData();
    // What the scanner's configuration says of the detector (read at connection).
    UltrasoundDetector& Ultrasound() { return ultrasound_; }
    // The double-feed detector's test requests; `length` is in/out where data come back.
    int TestDfd(uint32_t subCommand, uint8_t* data, uint32_t* length);
    int TestInterfaceCommand(uint16_t subCommand, uint8_t* data, uint32_t* length);
    int TestMotor(uint32_t motor, int direction, int value, uint32_t parameter);
    // The encoder history of the last motor run into `samples` (kMotorStatsBytes of room):
    // `count` triples of 32-bit values.
    int GetMotorStats(uint32_t* samples, uint32_t* count);
    int LedToggle(uint32_t request);
    int SolenoidCommand();
    int ReadPhotocellDacTable(uint8_t* buffer, uint32_t size);
    int GetPhotocellDac(uint32_t index, uint8_t* value);
    int SetPhotocellDac(uint32_t index, uint8_t value);
    // The 16-byte record of eight 16-bit values: flags, four lights, AFE, lines, timing.
    int CisTest(const uint16_t* record, uint32_t size);
    // The CIS calibration values, read again while the scanner reports it still running (a
    // while at most); with `reportErrors` a calibration error is logged.
    int MiniUploadCISValues(CisCalibrationValues* record, int reportErrors);
    int SendTestMode(uint32_t mode, const void* data, uint32_t length);
    int ReadBoardRevision();
    uint32_t BoardRevision() const { return boardRevision_; }

private:
    ScannerCommands& commands_;
    UltrasoundDetector ultrasound_;
    std::atomic<bool> ultrasoundDfdLogging_{false};
    std::atomic<uint32_t> boardRevision_{0};
};
