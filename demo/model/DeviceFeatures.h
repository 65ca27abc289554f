// The device features a page reads when its device connects: the 44-value capability record
// that the page and its settings sheet work from, and the features list of its message list.
#pragma once

#include <string>
#include <vector>

#include "model/DeviceApi.h"
#include "settings/SettingsSheet.h"

namespace demo {

// Indexes of the capability record that the pages test.
enum FeatureIndex : int {
    FeatMicrE13b = 0,
    FeatMicrCmc7 = 1,
    FeatMicrAuto = 2,
    FeatGlyptorE13b = 3,
    FeatGlyptorCmc7 = 4,
    FeatPrinterType = 5,
    FeatPrinterLines = 6,
    FeatPrinterBitmap = 7,
    FeatPirella = 8,
    FeatPrinterMultiArea = 9,
    FeatPrinterService = 10,
    FeatDpm = 11,
    FeatPockets = 12,
    FeatImageFront = 13,
    FeatOcrAb = 14,
    FeatFrontFastColour = 15,
    FeatFrontTrueColour = 16,
    FeatFrontFastDropout = 17,
    FeatFrontFastDropoutIr = 18,
    FeatFrontDpi = 19,
    FeatImageRear = 20,
    FeatRearFastColour = 21,
    FeatRearTrueColour = 22,
    FeatRearFastDropout = 23,
    FeatRearFastDropoutIr = 24,
    FeatRearDpi = 25,
    FeatCardsFrontDpi = 26,
    FeatCardsRearDpi = 27,
    FeatPagesFrontDpi = 28,
    FeatPagesRearDpi = 29,
    FeatOcrMicr = 30,
    FeatBarcode1d = 31,
    FeatBarcode2d = 32,
    FeatIqa = 33,
    FeatMagCard = 34,
    FeatUltrasonicDfd = 35,
    FeatFranking = 36,
    FeatFrankingLength = 37,
    FeatCheques = 38,
    FeatCards = 39,
    FeatPages = 40,
    FeatFrontUv = 41,
    FeatRearUv = 42,
    FeatFeederAlignment = 43,
};

struct DeviceFeatures {
    uint32_t deviceType = 0;         // feature 0
    DeviceFeatureRecord record{};    // in FeatureIndex order
    bool recognitionEngine = false;  // feature 41
    bool pageOcr = false;            // feature 47
};

// Asks the device for every feature (a call that fails gives 0) and appends the lines
// "DEVICE_FEATURE_... : value" to `lines`.
DeviceFeatures ListDeviceFeatures(DeviceApi& api, uint32_t deviceId, std::vector<std::string>& lines);

}  // namespace demo
