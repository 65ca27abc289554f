// The 14-byte device-features record that the scanner takes before feeding, built from the
// device's configuration and settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "quirn/protocol/CommandRecords.h"

struct DeviceFeatureInputs {
    uint8_t frontCisType = 0;
    uint8_t rearCisType = 0;
    // The working mode of the document type about to be fed (0 slow, 1 fast cheques, 2 cards),
    // which gives the resolution codes of both sides.
    uint32_t workingMode = 0;
    uint8_t configurationWord = 0;  // the scanner's configuration values, low byte
    uint8_t alignmentValue = 0;     // the scanner's own alignment
    uint8_t errPrinter = 0;         // setting ErrPrinter
    int32_t dfdType = 0;            // setting DFDType
    bool ultrasonicPresent = false;
    int32_t enableAlignment = -1;  // setting EnableAlignment
    uint32_t frontResolutions[2] = {300, 300};
    uint32_t rearResolutions[2] = {300, 300};
    uint8_t highestPocket = 1;
    uint32_t transferMode = 0;  // 0 one shot, 1 and 2 packet transfer
    bool veryLongDocument = false;
    uint32_t documentLength = 0;  // extended parameter 7
    bool cardTrueColour = false;
    uint32_t firstPacketSwitch = 0;
};

std::array<uint8_t, quirn::device_features::kBytes> BuildDeviceFeatures(const DeviceFeatureInputs& in);

// The 4-bit resolution code of a side in this working mode at this resolution.
uint8_t ResolutionCode(uint32_t workingMode, uint32_t dpi);
