// The Lorix scanner on the USB: an EZ-USB controller whose program lives in RAM. Powered up
// without a program it enumerates as product 1; once a program runs, as product 2. The
// controller's loader takes RAM writes by vendor request, the program answers link frames on
// requests 19 and 20 and reads its EEPROM on request 34.
#pragma once

#include <cstdint>

namespace lorix {

// The maker's USB vendor id (the ScannerVendorId setting's default).
inline constexpr uint16_t kScannerVendorId = 0x2F4C;
// The controller runs no program yet: it only takes the loader's requests.
inline constexpr uint16_t kProductEmpty = 1;
// The controller runs a program.
inline constexpr uint16_t kProductRunning = 2;

// Vendor requests (bRequest).
inline constexpr uint8_t kRequestLinkOut = 19;     // OUT: a link frame to the scanner
inline constexpr uint8_t kRequestLinkIn = 20;      // IN: the reply frame of the last query
inline constexpr uint8_t kRequestEepromRead = 34;  // IN: EEPROM bytes from address wValue
// The controller's own loader: writes the data stage into its internal RAM at wValue; a write
// of one byte to the CPU control register holds the CPU in reset (1) or lets it run (0).
inline constexpr uint8_t kRequestLoadInternal = 0xA0;
// The RAM loader's request (once it runs): writes the data stage into external RAM at wValue.
inline constexpr uint8_t kRequestLoadExternal = 0xA3;

// The CPU control register of the two controller families.
inline constexpr uint16_t kCpuControlFx2 = 0xE600;
inline constexpr uint16_t kCpuControlFx = 0x7F92;
// Addresses from here on are external RAM, reached through the RAM loader only.
inline constexpr uint32_t kExternalRamStart = 0x2000;
// The controller's address space.
inline constexpr uint32_t kRamBytes = 0x10000;
// The bytes of one loader write.
inline constexpr uint32_t kRamWriteBytes = 64;

// The EEPROM's serial number: 10 characters at address 32.
inline constexpr uint16_t kEepromSerialAddress = 32;
inline constexpr uint16_t kSerialCharacters = 10;

// The firmware versions the engine accepts, one byte a part, major first: 3.8.5.4 for a
// third-generation scanner, 2.6.1.0 for a second-generation one.
inline constexpr uint32_t kFirmwareGeneration3 = 0x03080504;
inline constexpr uint32_t kFirmwareGeneration2 = 0x02060100;
// Bit 30 of a third-generation scanner's status word: it runs the Lorix program (clear: the
// other program, which the engine replaces).
inline constexpr uint32_t kStatusGeneration3 = 1u << 30;

// The two link queries a scanner answers before a device takes it.
inline constexpr uint16_t kLinkFirmwareVersion = 0x0016;  // reply: text, zero, 4 version bytes
inline constexpr uint16_t kLinkStatus = 0x0102;           // reply: the status word
inline constexpr uint32_t kFirmwareReplyBytes = 40;
inline constexpr uint32_t kStatusReplyBytes = 12;

}  // namespace lorix
