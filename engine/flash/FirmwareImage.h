// The firmware package images that the package library hands out and that the scanners take:
// a 64-byte header followed by the firmware and FPGA sections. The header names the scanner
// family, the versions the image brings and where its sections lie, and carries the CRC-32
// of the bytes after it and of itself, so that an image is checked whole before any of it
// is written to a scanner.
//
// Header (little-endian):
//   0 "FWIM"            4 header size (64)     6 format (1)        8 family (device type)
//  12 contents flags   16 firmware version    20 FPGA version     24 image size
//  28 firmware offset  32 firmware length     36 FPGA offset      40 FPGA length
//  44 image-set variant 48 seed of the content 52 CRC-32 of bytes 64 to image size
//  56 zero             60 CRC-32 of header bytes 0 to 59
#pragma once

#include <cstdint>
#include <vector>

namespace flash {

inline constexpr uint32_t kFirmwareImageHeaderSize = 64;
inline constexpr uint8_t kFirmwareImageMagic[4] = {'F', 'W', 'I', 'M'};
inline constexpr uint16_t kFirmwareImageFormat = 1;

// Contents flags.
inline constexpr uint32_t kImageHasFirmware = 1;
inline constexpr uint32_t kImageHasFpga = 2;

struct FirmwareImageInfo {
    uint32_t family = 0;
    uint32_t contents = 0;
    uint32_t firmwareVersion = 0;
    uint32_t fpgaVersion = 0;
    uint32_t imageSize = 0;
    uint32_t firmwareOffset = 0;
    uint32_t firmwareLength = 0;
    uint32_t fpgaOffset = 0;
    uint32_t fpgaLength = 0;
    uint32_t variant = 0;
    uint32_t seed = 0;
};

enum class FirmwareImageCheck {
    kGood,
    kTooShort,         // shorter than the header
    kNotAnImage,       // no magic, or a header size or format of another kind
    kHeaderCorrupted,  // the header's CRC does not match
    kWrongSize,        // the image size differs from the bytes given
    kBadSections,      // no section, a section outside the image, or sections that overlap
    kDataCorrupted,    // the CRC of the bytes after the header does not match
};

// A short text for a check result ("good", "data CRC mismatch", ...).
const char* FirmwareImageCheckText(FirmwareImageCheck result);

// Checks the header and the data of `length` bytes; fills `info` from the header when the
// header itself is good (so a caller can say what a corrupted image claimed to be).
FirmwareImageCheck CheckFirmwareImage(const uint8_t* data, uint64_t length, FirmwareImageInfo& info);

// Makes an image: `info.imageSize` bytes, the header from `info` (its sections as given) and
// section contents drawn from `info.seed`, with both CRCs.
std::vector<uint8_t> MakeFirmwareImage(const FirmwareImageInfo& info);

// Lays out a full image of `imageSize` bytes: the firmware section right after the header,
// the FPGA section in the last quarter, each as present in `contents`.
FirmwareImageInfo LayOutFirmwareImage(uint32_t family, uint32_t contents, uint32_t firmwareVersion,
                                      uint32_t fpgaVersion, uint32_t imageSize, uint32_t variant, uint32_t seed);

// Renews both CRCs of an image in place after its bytes were changed (the header fields read
// as they stand); false when it is shorter than the header.
bool SealFirmwareImage(uint8_t* data, uint64_t length);

}  // namespace flash
