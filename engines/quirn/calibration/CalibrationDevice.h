// What the image calibration asks of its device besides the raw commands: the acquisition
// commands it sends with their checks (resolutions, lights, AFE gains and offsets, capture), the
// size of a captured image, the flash blocks, the factory AFE values of the calibration data,
// the AFE channel of each side, where the offsets it finds are kept, the wait for the print-data
// channel, where the debug dumps go, the CIS values, the scanner's log and the EEPROM.
#pragma once

#include <cstdint>
#include <string>

#include "quirn/device/ImageSizeRecords.h"

struct CisCalibrationValues;

// The AFE gains and offsets by channel (0, 1, and the third value).
struct AfeValues {
    int32_t gain[3] = {};
    int32_t offset[3] = {};
};

class ICalibrationDevice {
public:
    virtual int SendDpiToDevice(uint32_t front, uint32_t frontSecond, uint32_t rear, uint32_t rearSecond) = 0;
    virtual int SetImageLeds(const void* block, uint32_t length, uint32_t passes) = 0;
    virtual int SetADGains(const void* block, uint32_t length) = 0;
    virtual int SetADOffsets(const int32_t* offsets, uint32_t count) = 0;
    // Side 1 front, 0 rear; start 1, stop 0.
    virtual int CaptureImage(uint32_t side, uint32_t start) = 0;
    virtual int ReadImageSize(uint32_t image, ImageLinesRecord* lines, ImageSizeGeometry* geometry, uint32_t pass,
                              uint32_t flag) = 0;
    virtual int ReadNewDataFromFlash(void* block, uint32_t kind) = 0;
    // Waits until the scanner's print-data channel takes data (compensation sets go over it);
    // 0 when it never did.
    virtual int WaitUsbChannelsFree() = 0;
    // The path of a debug dump `name` in the dump folder when raw-image dumps are on, else empty.
    virtual std::string NativeDumpPath(const std::string& name) const = 0;
    // The factory gains and offsets at `dpi` (600, else 300) by channel; false when the
    // calibration data cannot be read.
    virtual bool FactoryAfeValues(uint32_t dpi, AfeValues& values) = 0;
    // The AFE channel (0 or 1) of the front and of the rear sensor.
    virtual uint32_t SideChannel(bool front) const = 0;
    // The current front and rear resolutions, as the offset calibration leaves them.
    virtual void CurrentResolutions(uint32_t* front, uint32_t* rear) const = 0;
    virtual void RestoreResolutions(uint32_t front, uint32_t rear) = 0;
    // The offsets found at 300 dpi (index 0) or 600 dpi (1); `valid` false forgets them.
    virtual void StoreCalibratedOffsets(uint32_t index, const int32_t (&offsets)[3], bool valid) = 0;
    // The scanner's CIS calibration values, read until its calibration no longer runs.
    virtual int UploadCisValues(CisCalibrationValues* record) = 0;
    // The scanner's own log, into the engine's log.
    virtual int TraceFirmwareLog() = 0;
    // `length` bytes of the EEPROM from `address` (at most one read's worth).
    virtual int ReadEeprom(uint32_t address, void* buffer, uint32_t length) = 0;

protected:
    ~ICalibrationDevice() = default;
};
