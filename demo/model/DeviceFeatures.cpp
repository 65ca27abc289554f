// The device features: which feature number fills which record value, and the order of the
// list's lines.
#include "model/DeviceFeatures.h"

#include <cstring>
#include <map>

namespace demo {

namespace {

constexpr uint32_t kSerialFeature = 1;
constexpr uint32_t kQuirnDeviceType = 7;

// The features list's lines, in the order written.
struct FeatureLine {
    const char* label;
    uint32_t feature;
};
constexpr FeatureLine kLines[] = {
    {"DEVICE_TYPE", 0},
    {"SN", 1},
    {"DPM", 5},
    {"FEEDER_LIMIT", 6},
    {"FEEDER_SD", 7},
    {"MICR_E13B", 8},
    {"MICR_CMC7", 9},
    {"MICR_AUTO", 10},
    {"GLYPTOR_E13B", 11},
    {"GLYPTOR_CMC7", 12},
    {"PRINTER_TYPE", 13},
    {"PRINTER_LINES", 14},
    {"PRINTER_BITMAP", 15},
    {"PRINTER_MULTI_AREA", 58},
    {"PRINTER_SERVICE", 59},
    {"PRINTER_BITMAP_HEIGHT", 16},
    {"IMAGE_FRONT", 17},
    {"IMAGE_FRONT_FAST_COLOR", 18},
    {"IMAGE_FRONT_TRUE_COLOR", 19},
    {"IMAGE_FRONT_FAST_DROPOUT", 20},
    {"IMAGE_FRONT_DPI", 21},
    {"CARDS_IMAGE_FRONT_DPI", 53},
    {"PAGES_IMAGE_FRONT_DPI", 55},
    {"IMAGE_FRONT_FAST_DROPOUT_IR", 22},
    {"IMAGE_REAR", 23},
    {"IMAGE_REAR_FAST_COLOR", 24},
    {"IMAGE_REAR_TRUE_COLOR", 25},
    {"IMAGE_REAR_FAST_DROPOUT", 26},
    {"IMAGE_REAR_DPI", 27},
    {"CARDS_IMAGE_REAR_DPI", 54},
    {"PAGES_IMAGE_REAR_DPI", 56},
    {"IMAGE_REAR_FAST_DROPOUT_IR", 28},
    {"OCR_AB", 29},
    {"OCR_MICR", 30},
    {"OCR_BARCODE_1D", 31},
    {"OCR_BARCODE_2D", 32},
    {"IQA", 33},
    {"POCKETS", 34},
    {"ROHS_COMPLIANT", 35},
    {"PIRELLA", 36},
    {"MAGCARD", 37},
    {"OCR_ENGINE", 38},
    {"BARCODE_1D_ENGINE", 39},
    {"BARCODE_2D_ENGINE", 40},
    {"GLYPTOR_ENGINE", 41},
    {"OCR_PAGE", 47},
    {"ULTRASONIC_DFD", 42},
    {"FRANKING", 44},
    {"FRANKING_LENGTH", 45},
    {"CARDS", 43},
    {"PAGES", 46},
    {"IMAGE_FRONT_UV", 49},
    {"IMAGE_REAR_UV", 50},
    {"FEEDER_ALIGNMENT", 57},
};

// The feature number behind each record value, in record order; 0 for the cheques value.
constexpr uint32_t kRecordFeatures[kDeviceFeatures] = {8,  9,  10, 11, 12, 13, 14, 15, 36, 58, 59, 5,  34, 17, 29,
                                                       18, 19, 20, 22, 21, 23, 24, 25, 26, 28, 27, 53, 54, 55, 56,
                                                       30, 31, 32, 33, 37, 42, 44, 45, 0,  43, 46, 49, 50, 57};

// Asked only of a Quirn scanner; 0 for the others.
bool QuirnOnly(uint32_t feature) { return feature == 58 || feature == 59 || (feature >= 53 && feature <= 56); }

}  // namespace

DeviceFeatures ListDeviceFeatures(DeviceApi& api, uint32_t deviceId, std::vector<std::string>& lines) {
    DeviceFeatures result;
    auto ask = [&](uint32_t feature) {
        uint32_t value = 0;
        api.GetDeviceFeature(deviceId, feature, &value, sizeof value);
        return value;
    };
    result.deviceType = ask(0);
    std::map<uint32_t, uint32_t> values;
    lines.push_back("Device features list");
    for (const FeatureLine& line : kLines) {
        char text[128];
        if (line.feature == kSerialFeature) {
            char serial[51] = {};
            api.GetDeviceFeature(deviceId, kSerialFeature, serial, 50);
            std::snprintf(text, sizeof text, "DEVICE_FEATURE_%s : %s", line.label, serial);
        } else {
            const uint32_t value = line.feature == 0 ? result.deviceType
                                   : QuirnOnly(line.feature) && result.deviceType != kQuirnDeviceType
                                       ? 0
                                       : ask(line.feature);
            values[line.feature] = value;
            std::snprintf(text, sizeof text, "DEVICE_FEATURE_%s : %u", line.label, value);
        }
        lines.push_back(text);
    }
    for (int i = 0; i < kDeviceFeatures; ++i) result.record[i] = values[kRecordFeatures[i]];
    result.record[FeatCheques] = result.deviceType != 5 ? 1 : 0;
    // A Quirn scanner without resolutions of its own for cards and pages uses the cheques' ones.
    if (!result.record[FeatCardsFrontDpi]) result.record[FeatCardsFrontDpi] = result.record[FeatFrontDpi];
    if (!result.record[FeatCardsRearDpi]) result.record[FeatCardsRearDpi] = result.record[FeatRearDpi];
    if (!result.record[FeatPagesFrontDpi]) result.record[FeatPagesFrontDpi] = result.record[FeatFrontDpi];
    if (!result.record[FeatPagesRearDpi]) result.record[FeatPagesRearDpi] = result.record[FeatRearDpi];
    result.recognitionEngine = values[41] != 0;
    result.pageOcr = values[47] != 0;
    return result;
}

}  // namespace demo
