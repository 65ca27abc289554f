// What the page scanner's flash holds that the engine and the simulated scanner agree on: its
// sixteen partitions, the upgrade-test mark of an image that may be written, the firmware the
// engine requires and carries, the family number of the page scanner's firmware images
// (flash/FirmwareImage.h), the size of the carried image, which ends with its firmware, and
// the flash's description of itself by resources.
#pragma once

#include <cstdint>

namespace page {

inline constexpr uint8_t kWritableMark = 0xBE;
inline constexpr uint32_t kRequiredFirmware = 0x02010101;
inline constexpr uint32_t kImageFamily = 4;
inline constexpr uint32_t kBuiltInImageBytes = 379972;
inline constexpr uint32_t kBuiltInFirmwareBytes = 143428;

// The flash image an engine of the family carries: the page scanner's own layout, ending with a
// firmware of `firmwareBytes` of the version the engine requires.
struct CarriedFlash {
    uint32_t firmwareVersion;
    uint32_t imageBytes;
    uint32_t firmwareBytes;
};
inline constexpr CarriedFlash kPageCarriedFlash{kRequiredFirmware, kBuiltInImageBytes, kBuiltInFirmwareBytes};
// The Tavik's: the firmware 02.01.00.04 of 140,412 bytes in 376,956.
inline constexpr CarriedFlash kTavikCarriedFlash{0x02010004, 376956, 140412};

// The partitions {offset, size} in bytes, whole 528-byte pages; the last, the firmware's,
// reaches to the image's used size, and the one before it is the upgrade-test page.
struct FlashPartition {
    uint32_t offset;
    uint32_t size;
};
inline constexpr uint32_t kFlashPartitions = 16;
inline constexpr uint32_t kFirmwarePartition = 15;
inline constexpr uint32_t kUpgradeTestPartition = 14;
inline constexpr FlashPartition kFlashTable[kFlashPartitions] = {
    {0, 66000},       // boot program
    {66000, 528},     // checksum page
    {66528, 528},     //
    {67056, 26400},   // 300 dpi shading
    {93456, 528},     // 300 dpi CIS
    {93984, 8976},    //
    {102960, 35904},  // calibration area
    {138864, 528},    //
    {139392, 528},    // spread
    {139920, 42240},  // historical data
    {182160, 528},    // motor table
    {182688, 528},    // manufacturing record
    {183216, 52272},  // 600 dpi shading
    {235488, 528},    // 600 dpi CIS
    {236016, 528},    // upgrade test
    {236544, 0},      // firmware
};

// A firmware newer than this describes its flash by resources: each resource (request 101)
// {address, size, first page}, numbered as the partitions; the layout block (request 102)
// tells whether the flash is described so (its bytes from kLayoutMarkOffset on all one of the
// two marks) or laid out by the fixed table.
inline constexpr uint32_t kLastFixedLayoutFirmware = 0x020006FF;
inline constexpr uint32_t kLayoutMarkOffset = 64;
inline constexpr uint8_t kLayoutMarks[2] = {'M', 'N'};
// The flash status is polled this often (ms) while the engine waits for the flash to be idle.
inline constexpr uint32_t kFlashStatusPollMs = 10;

}  // namespace page
