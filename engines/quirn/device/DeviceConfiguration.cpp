// The scanner's description in its DEVICE_DATA block.
#include "quirn/device/DeviceConfiguration.h"

#include <cstring>

namespace {

using namespace quirn::device_data;

uint32_t Word(const uint8_t* block, size_t index) {
    uint32_t value;
    std::memcpy(&value, block + index * 4, 4);
    return value;
}

}  // namespace

DeviceConfiguration DeviceConfiguration::FromDeviceData(const uint8_t* block, size_t size) {
    DeviceConfiguration c;
    if (!block || size < kModelTextOffset + kModelTextBytes || Word(block, kPockets) == 0) return c;
    c.pockets = Word(block, kPockets);
    c.maxDocumentsPerMinute = Word(block, kDocumentsPerMinute);
    const uint32_t printer = Word(block, kPrinter);
    c.printer = printer <= 2 ? static_cast<PrinterKind>(printer) : PrinterKind::None;
    c.printerLines = Word(block, kPrinterLines);
    const uint32_t flags = Word(block, kFeatureFlags);
    c.maintenanceStation = flags & kMaintenanceStation;
    c.dropCounter = flags & kDropCounter;
    c.mechanicalReversibility = flags & kMechanicalReversibility;
    c.franking = flags & kFranking;
    c.ultrasonicDetector = flags & kUltrasonicDetector;
    c.micrHead = Word(block, kMicrHead);
    c.configurationWord = Word(block, kConfigurationWord);
    c.alignmentValue = Word(block, kAlignmentValue);
    c.maxResolution = Word(block, kMaxResolution);
    c.cardMaxResolution = Word(block, kCardMaxResolution);
    for (uint32_t i = 0; i < kFeatures; ++i) c.features[i] = Word(block, kFirstFeatureWord + i);
    std::memcpy(c.modelText, block + kModelTextOffset, kModelTextBytes);
    c.modelText[kModelTextBytes - 1] = '\0';
    return c;
}
