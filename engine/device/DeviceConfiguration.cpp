// The scanner's description in its DEVICE_DATA block.
#include "device/DeviceConfiguration.h"

#include <cstring>

namespace {

constexpr size_t kFeatureWord = 16;
constexpr size_t kModelTextOffset = 320;
constexpr uint32_t kMaintenanceStation = 1, kDropCounter = 2, kReversibility = 4, kFranking = 8, kUltrasonic = 16;

uint32_t Word(const uint8_t* block, size_t index) {
    uint32_t value;
    std::memcpy(&value, block + index * 4, 4);
    return value;
}

}  // namespace

DeviceConfiguration DeviceConfiguration::FromDeviceData(const uint8_t* block, size_t size) {
    DeviceConfiguration c;
    if (!block || size < kModelTextOffset + kModelTextBytes || Word(block, 0) == 0) return c;
    c.pockets = Word(block, 0);
    c.maxDocumentsPerMinute = Word(block, 1);
    const uint32_t printer = Word(block, 2);
    c.printer = printer <= 2 ? static_cast<PrinterKind>(printer) : PrinterKind::None;
    c.printerLines = Word(block, 3);
    const uint32_t flags = Word(block, 4);
    c.maintenanceStation = flags & kMaintenanceStation;
    c.dropCounter = flags & kDropCounter;
    c.mechanicalReversibility = flags & kReversibility;
    c.franking = flags & kFranking;
    c.ultrasonicDetector = flags & kUltrasonic;
    c.micrHead = Word(block, 5);
    c.configurationWord = Word(block, 6);
    c.alignmentValue = Word(block, 7);
    c.maxResolution = Word(block, 8);
    c.cardMaxResolution = Word(block, 9);
    for (uint32_t i = 0; i < kFeatures; ++i) c.features[i] = Word(block, kFeatureWord + i);
    std::memcpy(c.modelText, block + kModelTextOffset, kModelTextBytes);
    c.modelText[kModelTextBytes - 1] = '\0';
    return c;
}
