// What the full image calibration needs of its device: the sensors' AD offsets, gains and LED
// block, the side captures and their images, the transport motor and the photocells, the
// magnetic signal, the E2PROM and the flash, the compensation tables, the acquisition
// resolutions and the engine's tick, and the family's calibration sequence as data: where its
// E2PROM keeps the results and how much of a written flash image is read back and compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFlashUtils;

namespace calibration {

// One 8-bit grey calibration image: one row per sensor pixel, the row's bytes that pixel's
// samples along the target.
struct CalibImage {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t rows = 0;
};

// What one entry of the E2PROM calibration map holds.
enum class E2PromContent : uint8_t {
    kInfraredPair,  // front infrared current, rear infrared current
    kWhite,  // {rear red / 3, front red / 3, rear green / 3, front green / 3, rear blue / 3, front blue / 3, T, T}
    kRed,    // {rear red, front red, 0, 0, 0, 0, T, T}
    kGreen,
    kBlue,
    kGains,    // 3 bytes: rear, front, third
    kOffsets,  // 6 bytes: magnitude and sign (1 negative) of the rear, front and MICR offset
};

struct E2PromEntry {
    uint16_t address;
    E2PromContent content;
};

// A family's calibration sequence.
struct ImageCalibSequence {
    const E2PromEntry* e2prom = nullptr;  // in the order the entries are written
    size_t e2promEntries = 0;
    uint16_t manufacturingOffsetsAddress = 0;  // the 6 offset bytes the factory wrote
    uint16_t micrOffsetAddress = 0;            // its MICR pair
    uint32_t compareBytes = 0;                 // of a written flash image compared with its read-back
};

class ImageCalibDevice {
public:
    virtual uint32_t LogSerial() const = 0;
    virtual std::string SerialNumber() const = 0;
    // The file the report lines are appended to; empty for none.
    virtual std::string ReportPath() const = 0;

    virtual int SetADOffsets(const uint8_t* block, uint32_t length) = 0;
    virtual int SetADGains(const uint8_t* block, uint32_t length) = 0;
    virtual int SetImageLeds(const uint8_t* block, uint32_t length) = 0;
    // The device's front and rear LED current words, closing an LED block that forces none.
    virtual void LedCurrentWords(uint32_t& front, uint32_t& rear) const = 0;

    virtual int FirmwareSwitchAlign() = 0;
    virtual int LinkMotorCommand(uint32_t actuator, int on, int direction, uint32_t speed) = 0;
    virtual int GetPhotosStatus(uint8_t* status) = 0;
    // The mean of the magnetic signal at rest over `samples` samples.
    virtual int MeasureMicrSignal(uint32_t samples, int32_t* mean) = 0;

    // Starts (`on`) or stops the acquisition of calibration side `side` (0 rear, 1 front).
    virtual int SwitchSideAcquisition(uint32_t side, int on) = 0;
    // The image of the side last acquired: selector 1 front, 2 rear.
    virtual int ReadSideImage(uint32_t selector, CalibImage& image) = 0;

    virtual int ReadE2Prom(uint32_t address, void* buffer, uint32_t length) = 0;
    virtual int WriteE2Prom(uint32_t address, const void* data, uint32_t length) = 0;
    // The scanner's flash into `image` (whose layout is the device's), and a whole image written
    // with its boot partition.
    virtual int ReadFlash(CFlashUtils& image) = 0;
    virtual int WriteFlash(const uint8_t* data, uint32_t size) = 0;
    // Writes the pixel compensation's work table of `length` bytes to the scanner.
    virtual int SendWorkTable(const uint8_t* table, uint32_t length) = 0;

    // Saves the acquisition resolutions and sets the calibration resolution; restores them.
    virtual int SetCalibrationResolutions() = 0;
    virtual int RestoreResolutions() = 0;

    // The engine's millisecond tick, and a wait of `ms` on it.
    virtual uint64_t TickMs() const = 0;
    virtual void WaitMs(uint32_t ms) = 0;

protected:
    ~ImageCalibDevice() = default;
};

}  // namespace calibration
