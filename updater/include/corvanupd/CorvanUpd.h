// The firmware package library: given a scanner's device type and its current firmware
// version text and FPGA version, it says whether it holds a newer package for that scanner
// and hands out the package image, its new versions and, for the Quirn scanners, the flash
// parameters to write. Every image is checked whole (size, CRCs, family, versions) before it
// is offered; an image that fails is refused.
#pragma once

#include <cstdint>

// Device types the library serves.
enum UpdateDeviceType : uint32_t {
    kUpdateDeviceLorix = 0,  // an FPGA bitstream only
    kUpdateDeviceHalvo = 2,  // a firmware image only
    kUpdateDeviceQuirn = 6,  // a firmware image with its FPGA version and flash parameters
};

// One flash parameter to write: a 32-bit word of one of the scanner's flash data blocks.
struct FlashParamEntry {
    uint8_t area;      // 0 manufacturing (factory) data, 1 device data, 2 system data, 3 calibration data
    uint8_t reserved;  // 0
    uint16_t index;    // the 32-bit word within the block
    uint32_t value;
};
static_assert(sizeof(FlashParamEntry) == 8);

// The Quirn engine's context record. Of it the library reads the image-set variant byte at
// offset 16 only (non-zero: the image set of the alternative hardware variant), so a caller
// passes at least 17 bytes. With 64-bit addresses the record is 40 bytes, not 28; the
// variant keeps its offset.
struct UpdatePackageContext {
    uint8_t* flashCopy;       // the scanner's flash as read
    uint32_t flashCopySize;   // 0x100000
    uint32_t textAreaSize;    // 128
    uint8_t imageSetVariant;  // 2 second device variant, 1 first, 0 neither
    uint8_t reserved[3];
    uint32_t frontCisType;
    uint32_t rearCisType;
    uint32_t reserved2;
    char* textArea;  // 128 bytes of the caller's
};
static_assert(sizeof(UpdatePackageContext) == 40);
static_assert(__builtin_offsetof(UpdatePackageContext, imageSetVariant) == 16);

// Returns 1 when a package is offered (and, as the message level asks, accepted), else 0.
// The image and the flash-parameter array belong to the library and stay valid while it is
// loaded; the caller neither writes nor frees them. At least one of the two new-version
// outputs, the image and the image size are required; for the Quirn scanners also the
// parameter outputs and a context of 17 bytes or more.
__attribute__((visibility("default"))) int GetUpdatePackage(uint32_t deviceType, const char* deviceText,
                                                            const char* versionText, uint32_t currentFpgaVersion,
                                                            uint32_t* newFirmwareVersion, uint32_t* newFpgaVersion,
                                                            uint8_t** image, uint32_t* imageSize, void** flashParams,
                                                            uint32_t* flashParamCount, void* context,
                                                            uint32_t contextSize);

// The name the engines bind it by.
inline constexpr const char* kGetUpdatePackageExport = "_Z16GetUpdatePackagejPKcS0_jPjS1_PPhS1_PPvS1_S4_j";
