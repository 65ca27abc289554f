// The image calibration of a device: the automatic AFE offset calibration at connection (each
// channel's offset searched on dark images, at both calibration resolutions), the compensation
// tables sent before feeding, the gamma table and the flash-parameter override; and the
// procedures of a service program: the lights calibration (each sensor's LED currents searched
// on lit images), the scanner's own CIS calibration, a single compensation table, and the gain
// factors of the compensation tables older boards keep in their EEPROM. A calibration that does
// not converge, or is stopped, keeps nothing of its trials: the factory offsets stay in use.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "quirn/calibration/CalibrationDevice.h"
#include "calibration/CompensationSet.h"
#include "calibration/OffsetSearch.h"
#include "device/ScannerCommands.h"

struct RegistryParams;

class CImageCalibration {
public:
    // The two resolutions the offsets are calibrated at.
    static constexpr uint32_t kCalibrationResolutions[2] = {300, 600};

    CImageCalibration(ScannerCommands& commands, ICalibrationDevice& device, const RegistryParams* params);
    CImageCalibration(const CImageCalibration&) = delete;
    CImageCalibration& operator=(const CImageCalibration&) = delete;

    // Runs the automatic offset calibration when the settings ask for it and it is due (never
    // run on this connection, or longer ago than the settings' period); 1 when it ran and
    // succeeded at every resolution.
    int CheckAutoCalibration();
    // The offset calibration at both calibration resolutions; 1 when both succeeded.
    int RunOffsetCalibration();
    // Both channels' offsets at `dpi` into `offsets` (channel 0, 1, third); 1 on success.
    int OffsetCalibration(int32_t (&offsets)[3], bool front, bool rear, uint32_t dpi);
    // Ends a running offset calibration (the device shuts down); the disconnection forgets when
    // it last ran.
    void StopCalibration() { running_ = false; }
    void ForgetLastRun() { lastRun_ = 0; }

    // Sends a set of kCompensationSetBytes twice, or with bit 0x80 of the front pattern reads the
    // scanner's set back into it.
    int SendCompensationTables(uint8_t* set, uint8_t frontPattern, uint8_t rearPattern);
    // Builds the set of the two sides' modes from the scanner's compensation data and sends it;
    // with raw-image dumps on, the set and the data are dumped too.
    int BuildCompensationTables(const calibration::CompensationSide& front, const calibration::CompensationSide& rear);
    // Byte 2 of `buffer` the table kind, bytes 3 to 514 the table: kind 3 reads it back.
    int SendGammaCorrectionLUT(uint8_t* buffer);
    int OverrideFlashParam(uint32_t block, uint32_t parameter, uint32_t value);

    // The LED currents of the enabled sides (front red, green, blue, infrared, then the rear's)
    // searched at AFE gains 0 and `offsets`; 1 when every enabled side found them.
    int LightsCalibration(uint8_t (&currents)[8], const int32_t (&offsets)[3], bool front, bool rear);
    // Turns the scanner's own CIS calibration on (toward the VpTarget setting) or off and reads
    // the values it ends with; 1 when it ends without an error.
    int MiniCISCalibration(bool on);
    std::array<uint16_t, 9> CisValues() const;
    // One compensation table (request 71, `value` and `index` the caller's), at most 0xFFFF bytes.
    int SendCompensationTable(uint32_t index, const void* data, uint32_t length, uint32_t value);
    // The black and white tables of both sides from the EEPROM, and each pixel's gain factor
    // 256 / (white - black); a pixel whose white is not above its black fails with device error 25.
    int LoadCompensationTables();
    static constexpr uint32_t kEepromTablePixels = 864;
    // The gain factors of the front (true) or rear side, empty before they are loaded.
    std::vector<double> GainFactors(bool front) const;

private:
    // A dark image of one side, acquired at the offsets now sent and measured: 1 measured, 0
    // acquisition failed, -1 image unusable.
    int MeasureDarkSide(bool front, calibration::DarkImageMeasure& measure);
    // A side's image taken over `ms`, its whole lines into `pixels` with their width: 1 taken,
    // 0 acquisition failed, -1 no image or one larger than a short capture.
    int CaptureSide(bool front, DWORD ms, std::vector<uint8_t>& pixels, uint32_t& width);
    // The search of one side's currents: `currents` of its channel's colours.
    int SideLights(bool front, uint8_t (&currents)[4]);
    // A calibration image as a grey BMP in the dump folder, when the device dumps raw images.
    void DumpImage(const std::string& name, const std::vector<uint8_t>& pixels, uint32_t width);
    // `name`.bin and `name`.txt (the text `textOf` makes of the bytes) in the dump folder, when
    // the device dumps raw images.
    using DumpText = std::string (*)(const std::vector<uint8_t>&);
    void Dump(const std::string& name, const std::vector<uint8_t>& bytes, DumpText textOf);

    ScannerCommands& commands_;
    ICalibrationDevice& device_;
    const RegistryParams* params_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> lastRun_{0};  // the clock's millisecond of the last automatic run, 0 none
    mutable std::mutex resultsMutex_;
    std::array<uint16_t, 9> cisValues_{};
    std::vector<double> gainFactors_[2];  // front, rear
};
