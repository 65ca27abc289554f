// The Halvo device as the full image calibration sees it, and the Halvo calibration sequence:
// where its E2PROM keeps the LED currents, gains and offsets, and the 0x104000 bytes of a
// written flash image compared with their read-back. The offsets, gains and LED block go out
// with requests 37, 36 and 35, the E2PROM with 226 and 227, the flash and the compensation work
// table as the flash access and the CIS calibration send them. The Halvo device has no start
// or stop of a side's acquisition: both report failure, so every calibration capture fails and
// each step ends at its first one.
#pragma once

#include <cstdint>
#include <string>

#include "calibration/ImageCalibDevice.h"
#include "halvo/calibration/HalvoCisCalibration.h"
#include "halvo/flash/HalvoFlashAccess.h"
#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/HalvoLink.h"

namespace halvo {

const calibration::ImageCalibSequence& HalvoImageCalibSequence();

// What the calibration reads of the device object.
class ImageCalibOwner {
public:
    virtual uint32_t DeviceVariant() const = 0;
    virtual std::string SerialText() const = 0;
    // The ImageCalibResultsReport setting.
    virtual std::string ReportPath() const = 0;
    virtual void LedCurrentWords(uint32_t& front, uint32_t& rear) const = 0;
    virtual void Resolutions(uint32_t& front, uint32_t& rear) const = 0;
    virtual uint32_t CalibrationResolution() const = 0;

protected:
    ~ImageCalibOwner() = default;
};

class CHalvoImageCalibDevice final : public calibration::ImageCalibDevice {
public:
    CHalvoImageCalibDevice(CHalvoCommands& commands, CHalvoLink& link, CHalvoFlashAccess& flash,
                           CHalvoCisCalibration& cis, ImageCalibOwner& owner)
        : commands_(commands), link_(link), flash_(flash), cis_(cis), owner_(owner) {}

    uint32_t LogSerial() const override { return commands_.Owner().LogSerial(); }
    std::string SerialNumber() const override { return owner_.SerialText(); }
    std::string ReportPath() const override { return owner_.ReportPath(); }
    int SetADOffsets(const uint8_t* block, uint32_t length) override { return commands_.SetADOffsets(block, length); }
    int SetADGains(const uint8_t* block, uint32_t length) override { return commands_.SetADGains(block, length); }
    int SetImageLeds(const uint8_t* block, uint32_t length) override { return commands_.SetImageLeds(block, length); }
    void LedCurrentWords(uint32_t& front, uint32_t& rear) const override { owner_.LedCurrentWords(front, rear); }
    int FirmwareSwitchAlign() override { return link_.FirmwareSwitchAlign(); }
    int LinkMotorCommand(uint32_t actuator, int on, int direction, uint32_t speed) override {
        return link_.LinkMotorCommand(actuator, on, direction, speed);
    }
    // The calibration looks at the document bit of the word's low byte.
    int GetPhotosStatus(uint8_t* status) override {
        uint16_t word = 0;
        const int ok = commands_.GetPhotosStatus(status ? &word : nullptr);
        if (ok) *status = static_cast<uint8_t>(word);
        return ok;
    }
    int MeasureMicrSignal(uint32_t samples, int32_t* mean) override;
    // The Halvo device starts and stops no acquisition of its own: nothing is sent, 0.
    int SwitchSideAcquisition(uint32_t, int) override { return 0; }
    // No acquisition ever started, so there is no calibration image to read.
    int ReadSideImage(uint32_t, calibration::CalibImage&) override { return 0; }
    int ReadE2Prom(uint32_t address, void* buffer, uint32_t length) override {
        return commands_.ReadE2Prom(address, buffer, length);
    }
    int WriteE2Prom(uint32_t address, const void* data, uint32_t length) override {
        return commands_.WriteE2Prom(address, data, length);
    }
    int ReadFlash(CFlashUtils& image) override;
    int WriteFlash(const uint8_t* data, uint32_t size) override;
    // The work table as the scanner's tables write takes it: the transfer of the board
    // variant, from a zero-padded copy, never read past the table.
    int SendWorkTable(const uint8_t* table, uint32_t length) override;
    int SetCalibrationResolutions() override;
    int RestoreResolutions() override;
    uint64_t TickMs() const override;
    void WaitMs(uint32_t ms) override;

private:
    // The bytes of the scanner's flash: the whole image, or the second variant's flash.
    uint32_t FlashBytes() const;

    CHalvoCommands& commands_;
    CHalvoLink& link_;
    CHalvoFlashAccess& flash_;
    CHalvoCisCalibration& cis_;
    ImageCalibOwner& owner_;
    uint32_t savedFront_ = 0;
    uint32_t savedRear_ = 0;
};

}  // namespace halvo
