// The full image calibration of a scanner's two contact image sensors from images of its
// calibration target: the black level (the AFE offsets and a per-line black compensation), the
// magnetic channel's offset, the LED currents of the four colour planes, the AD gains and the
// per-line gain compensation, saved into the scanner's E2PROM and flash and reported as one line
// of the results report. Calibration side 0 is the rear sensor and side 1 the front, as the rows
// of the flash image; offsets are kept rear, front, MICR; the LED currents as pairs (rear, front)
// of red, green, blue and infrared. Each step returns 1 for success and 0 at its first failure,
// leaving what it sent before in the scanner. Debug files go to the results folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "calibration/ImageCalibDevice.h"
#include "calibration/PixelCompensation.h"

struct FlashLayout;

namespace calibration {

// Statistics of a calibration image: the share (integer per cent) and mean of its samples at or
// below the black threshold, or at or above the white threshold, and its extremes.
struct CalibImageStats {
    uint32_t blackPercent = 0;
    uint32_t blackMean = 0;
    uint32_t whitePercent = 0;
    uint32_t whiteMean = 0;
    uint32_t mean = 0;
    uint32_t maximum = 0;
    uint32_t minimum = 0;
};

class ImageCalib {
public:
    static constexpr uint32_t kSensorRows = 1280;
    static constexpr uint32_t kFullCurrent = 162;
    static constexpr uint8_t kPlaneTime = 62;
    static constexpr uint32_t kTargetLevel = 90;
    static constexpr const char* kResultsFolder = "ImageCalibResults";

    ImageCalib(ImageCalibDevice& device, const ImageCalibSequence& sequence, const FlashLayout& layout);
    ~ImageCalib();
    ImageCalib(const ImageCalib&) = delete;
    ImageCalib& operator=(const ImageCalib&) = delete;

    // The whole sequence on the sides asked for; 1 when every step and the saving succeeded.
    int Calibrate(bool front, bool rear);

    int OffsetCalibration(int (&offsets)[3], bool side0, bool side1);
    int MICROffsetCalibration(int (&offsets)[3]);
    // `currents` out: front red, green, blue, infrared, then the rear's; `lights` out: per side
    // (rear, front) the four peaks at full current, then the four means at the final currents.
    int LightsCalibration(uint8_t (&currents)[8], const int (&offsets)[3], uint8_t (&lights)[16], bool front,
                          bool rear);
    // `gains` out: rear, front, third; `currents` as the lights step writes them.
    int GainsCalibration(uint8_t (&gains)[3], const uint8_t (&currents)[8], const int (&offsets)[3], bool keepGains,
                         bool front, bool rear);
    int SaveFLASH(const uint8_t (&gains)[3], const uint8_t (&currents)[8], const int (&offsets)[3]);

    // The 6-byte offsets block and the LED block (`forced` 0: the device's current words).
    int SendADOffsets(const int (&offsets)[3]);
    int SendLedCurrents(bool infrared, uint8_t forced);
    static std::vector<uint8_t> LedBlock(const uint8_t (&planes)[4][8], bool infrared, uint32_t frontWord,
                                         uint32_t rearWord);

    // Over rows 16 on and the right half of each row (columns from width/2).
    static CalibImageStats MeasureImage(const CalibImage& image, bool black, uint32_t blackThreshold,
                                        uint32_t whiteThreshold);
    // Over all rows and the columns width/4 to width/2.
    static CalibImageStats MeasureImageCentre(const CalibImage& image, bool black, uint32_t blackThreshold,
                                              uint32_t whiteThreshold);

    // The results of the last calibration.
    const uint8_t* BlackTable(uint32_t side) const { return results_[side].black; }
    const uint8_t* ColourGains(uint32_t side, uint32_t colour) const { return results_[side].gains[colour]; }
    uint32_t BlackMaximum(uint32_t side) const { return blackMaximum_[side]; }
    const CFlashUtils& FlashImage() const { return *flash_; }
    void SetResultsFolder(std::string folder) { folder_ = std::move(folder); }

private:
    struct SideResults {
        uint8_t black[kSensorRows];
        uint8_t gains[4][kSensorRows];  // red, green, blue, white
    };

    uint32_t Tag() const { return device_.LogSerial(); }
    int SendGains(uint8_t rear, uint8_t front, uint8_t third);
    int SendPlanes(const uint8_t (&planes)[4][8], bool infrared);
    // The working currents of `colour` (0 white, 1 red, 2 green, 3 blue, 4 infrared, 5 all
    // planes) from the calibrated ones; its name.
    const char* SetupColorChannel(uint32_t colour, const uint8_t (&currents)[8]);
    int SendColour(uint32_t colour);
    int AcquireImage(CalibImage& image, uint32_t side, uint32_t exposureMs, bool motor);
    int AcquireImages(CalibImage (&images)[2], bool side0, bool side1, uint32_t exposureMs, bool motor);
    // The work table of the sides asked for in colour mode 0 with `colour`, sent.
    int PrepareAndSend(uint32_t colour, bool side0, bool side1);
    void ClearCompensation(uint32_t side);
    void UseGainTable();
    void SaveImage(const CalibImage& image, const std::string& name) const;
    void SaveCisProfile(const CalibImage& image, const std::string& name) const;
    void SaveSideTable(uint32_t side, const uint8_t* table, uint32_t length, const std::string& name) const;
    std::string FolderFile(const std::string& name) const;
    int AppendReport(const uint8_t (&gains)[3], const uint8_t (&currents)[8], const int (&offsets)[3],
                     const uint8_t (&lights)[16]);

    ImageCalibDevice& device_;
    const ImageCalibSequence& sequence_;
    uint8_t working_[8] = {};  // rear red, front red, rear green, ... front infrared
    SideResults results_[2] = {};
    uint32_t blackMaximum_[2] = {};
    std::unique_ptr<CFlashUtils> flash_;
    uint8_t gainTable_[64] = {};
    std::string folder_ = kResultsFolder;
};

}  // namespace calibration
