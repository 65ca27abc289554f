// The package images the library carries: what each one is made of (family, contents, the
// versions it brings, its size and the seed of its content). The build's image writer makes
// them from these rows and the library checks each embedded image against its row.
#pragma once

#include <cstdint>

#include "flash/FirmwareImage.h"

enum PackageImageId : uint32_t {
    kHalvoImage,
    kQuirnQ1,
    kQuirnQ2,
    kQuirnQ3,
    kQuirnQ4,
    kQuirnQ5,
    kQuirnQ6,
    kQuirnQ7,
    kQuirnQ8,
    kQuirnQ9,
    kQuirnQ10,
    kLorixBitstream,
    kPackageImages,
};

struct PackageImageRow {
    const char* name;  // the image file is "<name>.bin"
    uint32_t family;
    uint32_t contents;
    uint32_t firmwareVersion;
    uint32_t fpgaVersion;
    uint32_t size;
    uint32_t variant;  // 1: built for the alternative hardware variant
    uint32_t seed;
};

inline constexpr uint32_t kFirmwarePackageSize = 0x100000;
inline constexpr uint32_t kBitstreamPackageSize = 0x80000;
inline constexpr uint32_t kFirmwareAndFpga = flash::kImageHasFirmware | flash::kImageHasFpga;

inline constexpr PackageImageRow kPackageImageRows[kPackageImages] = {
    {"Halvo", 2, flash::kImageHasFirmware, 0x02020003, 0, kFirmwarePackageSize, 0, 2400},
    {"Q1", 6, kFirmwareAndFpga, 0x02010012, 0xE414, kFirmwarePackageSize, 1, 2401},
    {"Q2", 6, kFirmwareAndFpga, 0x02010012, 0xE515, kFirmwarePackageSize, 0, 2402},
    {"Q3", 6, kFirmwareAndFpga, 0x02010012, 0xE314, kFirmwarePackageSize, 0, 2403},
    {"Q4", 6, kFirmwareAndFpga, 0x0201023F, 0xE516, kFirmwarePackageSize, 0, 2404},
    {"Q5", 6, kFirmwareAndFpga, 0x0201023F, 0xE622, kFirmwarePackageSize, 1, 2405},
    {"Q6", 6, kFirmwareAndFpga, 0x02010283, 0xE517, kFirmwarePackageSize, 0, 2406},
    {"Q7", 6, kFirmwareAndFpga, 0x02010283, 0xE625, kFirmwarePackageSize, 1, 2407},
    {"Q8", 6, kFirmwareAndFpga, 0x020102A4, 0xE517, kFirmwarePackageSize, 0, 2408},
    {"Q9", 6, kFirmwareAndFpga, 0x02020111, 0xE519, kFirmwarePackageSize, 0, 2409},
    {"Q10", 6, kFirmwareAndFpga, 0x02020111, 0xE635, kFirmwarePackageSize, 1, 2410},
    {"Lorix", 0, flash::kImageHasFpga, 0, 0xBC24, kBitstreamPackageSize, 0, 2411},
};

// The header an image of a row is made with.
inline flash::FirmwareImageInfo PackageImageLayout(const PackageImageRow& row) {
    return flash::LayOutFirmwareImage(row.family, row.contents, row.firmwareVersion, row.fpgaVersion, row.size,
                                      row.variant, row.seed);
}
