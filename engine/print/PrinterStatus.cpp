// Printer status and settings decoding.
#include "print/PrinterStatus.h"

#include <algorithm>
#include <cmath>

namespace print {

CartridgeInfo DecodeCartridgeStatus(const uint8_t status[4]) {
    CartridgeInfo info;
    info.identifier = status[0] | static_cast<uint32_t>(status[1]) << 8 | static_cast<uint32_t>(status[2] & 0x3F) << 16;
    info.present = info.identifier != 0;
    info.valid = !(info.identifier == 0x3FFFFF || (info.identifier == 0 && (status[2] & 0xC0) == 0));
    return info;
}

bool PrinterEnabled(uint32_t printerWord) { return (printerWord & 0xFF) != 0; }

bool IsValidPrinterSetting(uint32_t printerWord) {
    const uint32_t quality = printerWord >> 8 & 0xFF;
    return !(PrinterEnabled(printerWord) && quality != 0 && quality != 1 && quality != 2);
}

bool IsPirellaEnabled(uint32_t printerWord) { return PrinterEnabled(printerWord) && (printerWord & 0x10000) != 0; }

uint8_t QualityCode(uint32_t printQuality) {
    switch (printQuality) {
        case 1: return 3;
        case 2: return 1;
        default: return 2;
    }
}

double HeadTemperature(uint8_t raw) {
    const double v = raw * 5.0 / 256.0 - 0.4;
    return (0.01953 - std::sqrt(0.0003814209 - 8e-6 * v)) / 4e-6;
}

uint32_t WarmingTargetValue(uint8_t tsr, uint8_t raw, int targetCelsius) {
    const double value = tsr * std::pow(1.00315, targetCelsius - HeadTemperature(raw));
    return value <= 0 ? 0 : static_cast<uint32_t>(std::min(value, 4294967295.0));
}

}  // namespace print
