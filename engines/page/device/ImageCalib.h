// The page scanner's image calibration component, one per device: the search of the sensor's
// dark offset at one resolution and the row count of a dark image that it runs on. The search
// programs a 28-byte CIS parameter record (request 232) that asks the sensor for a dark
// acquisition at the offset tried, reads the front side's image and counts the sensor rows
// whose middle half clips to black; the offset bisects the range of the path's front end
// (halvo/calibration/DarkOffsetSearch.h): the external front end's offset word (0 to 255, 127
// first) or the internal one's 4-bit offset in the AFE word (0 to 15, 7 first).
#pragma once

#include <cstddef>
#include <cstdint>

#include "halvo/calibration/HalvoCisCalibration.h"

namespace page {

class CSorterDevice;

// The CIS parameter record of request 232, word by word.
struct CisParameters {
    uint16_t flags = 0;
    uint16_t lights[4] = {};
    uint16_t afe = 0;
    uint16_t lines = 0;
    uint16_t timing = 0;
    uint16_t colour = 0;
    uint16_t gainRange = 0;
    uint16_t calibration = 0;
    uint16_t dpi = 0;  // 6 for 600 dpi, 3 for 300 dpi
    uint16_t eafeOffset = 0;
    uint16_t pga = 0;
};

class ImageCalib {
public:
    static constexpr uint32_t kImageBufferBytes = 512 * 1024;
    static constexpr uint32_t kDarkThreshold = 1;
    static constexpr uint32_t kSettleMs = 15;

    ImageCalib() = default;
    ImageCalib(const ImageCalib&) = delete;
    ImageCalib& operator=(const ImageCalib&) = delete;
    void SetDevice(CSorterDevice* device) { device_ = device; }

    // Finds and programs the dark offset at 600 dpi (`highResolution`) or 300 dpi on the
    // internal or external front end's path: 1 with the offset in `offset`, 0 when the image
    // buffer, the CIS values, an acquisition or the final record failed.
    int DarkOffsetCalibration(int32_t* offset, bool highResolution, bool internalAfe);
    // The rows of the 8-bit DIB in `image` (`capacity` bytes: its header, palette and rows of
    // stride image size / height) whose integer mean over the middle half of their pixels is at
    // most `threshold`: 1 with the count, 0 for an empty image or one whose header claims more
    // than `capacity` holds.
    static int CountDarkRows(const uint8_t* image, size_t capacity, uint32_t threshold, uint32_t* count);
    // Waits `ms` milliseconds.
    static void Delay(uint32_t ms);

    // The record's 28 bytes as request 232 sends them.
    static constexpr uint32_t kWords = 14;
    static void Words(const CisParameters& record, uint16_t (&words)[kWords]);

private:
    int SendRecord(const CisParameters& record);

    CSorterDevice* device_ = nullptr;
};

}  // namespace page
