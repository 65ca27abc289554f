// What the device says about itself: its state, its device error, the scanner's status word
// with the count of status reads, and the sorter error word. The status and sorter-error reads
// go to the scanner through ScannerCommands; the words are read by every thread of the device.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/DeviceState.h"
#include "device/ErrorCodes.h"

class ScannerCommands;

class CDeviceStatus {
public:
    explicit CDeviceStatus(ScannerCommands& commands) : commands_(commands) {}
    CDeviceStatus(const CDeviceStatus&) = delete;
    CDeviceStatus& operator=(const CDeviceStatus&) = delete;

    uint32_t State() const { return state_; }
    const char* StateName() const { return DeviceStateName(state_); }
    // 0 for a state above 11; 1 otherwise, `changed` telling whether it differs from the last.
    // `deviceId` tags the log line.
    int SetState(uint32_t state, int line, uint32_t deviceId, bool* changed);

    uint32_t DeviceError() const { return deviceError_; }
    // 1 when stored; 0 for a code above 55.
    int SetDeviceError(uint32_t code, int line);
    // Device error 42 and its trap: the image cannot be taken as calibrated.
    void ReportNotCalibrated(int line);

    // The status word of the last read that succeeded (0 after ClearStatusWord).
    uint32_t StatusWord() const { return statusWord_; }
    void ClearStatusWord() { statusWord_ = 0; }
    // Reads the status word (the read's count goes with the request); 0 when the read failed,
    // with device error 2. `word` takes the word read.
    int ReadStatus(int line, uint32_t* word = nullptr);
    uint32_t StatusReads() const { return statusReads_; }
    void ResetStatusReads() { statusReads_ = 0; }
    // Logs the status word bit by bit.
    void TraceStatus() const;

    uint32_t SorterError() const { return sorterError_; }
    void ClearSorterError() { sorterError_ = 0; }
    // Reads the sorter error word; 0 when the read failed, with device error 2.
    int ReadSorterError(int line);
    // The text of the sorter error word into `buffer` (cut to `size` - 1 characters); 1.
    int SorterErrorText(char* buffer, uint32_t size) const;

private:
    ScannerCommands& commands_;
    std::atomic<uint32_t> state_{kDeviceStateShutDown};
    std::atomic<uint32_t> deviceError_{kDeviceErrorNone};
    std::atomic<uint32_t> statusWord_{0};
    std::atomic<uint32_t> statusReads_{0};
    uint32_t lastLoggedStatus_ = 0;  // under the command mutex
    std::atomic<uint32_t> sorterError_{0};
};
