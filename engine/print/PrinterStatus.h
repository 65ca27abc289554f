// What the printer reports and what its settings word says: the cartridge identity in the four
// printer-status bytes, the printer switches of the device parameters, and the head temperature
// regulation of the multi-line printer.
#pragma once

#include <cstdint>

namespace print {

struct CartridgeInfo {
    uint32_t identifier = 0;  // 22 bits
    bool present = false;
    bool valid = false;
};
// Identifier b0 | b1 << 8 | (b2 & 0x3F) << 16; present when non-zero; valid unless it is
// 0x3FFFFF, or 0 with the two top bits of b2 clear.
CartridgeInfo DecodeCartridgeStatus(const uint8_t status[4]);

// The printer word of the device parameters.
bool PrinterEnabled(uint32_t printerWord);
// False only when the printer is on and the print quality (bits 8..15) is neither 0, 1 nor 2.
bool IsValidPrinterSetting(uint32_t printerWord);
bool IsPirellaEnabled(uint32_t printerWord);
// The nozzle quality code of a print quality: 0 -> 2, 1 -> 3, 2 -> 1.
uint8_t QualityCode(uint32_t printQuality);

// Head temperature in degrees Celsius from the raw sensor byte: v = raw x 5 / 256 - 0.4,
// T = (0.01953 - sqrt(0.0003814209 - 8e-6 v)) / 4e-6.
double HeadTemperature(uint8_t raw);
// The warming target value TSR x 1.00315^(target - T), truncated; it is sent only below 256.
uint32_t WarmingTargetValue(uint8_t tsr, uint8_t raw, int targetCelsius);

}  // namespace print
