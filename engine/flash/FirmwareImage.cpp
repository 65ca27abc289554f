// Reading, checking and making the firmware package images.
#include "flash/FirmwareImage.h"

#include <cstring>
#include <random>

#include "common/Crc32Static.h"

namespace flash {

namespace {

enum HeaderField : uint32_t {
    kMagicAt = 0,
    kHeaderSizeAt = 4,
    kFormatAt = 6,
    kFamilyAt = 8,
    kContentsAt = 12,
    kFirmwareVersionAt = 16,
    kFpgaVersionAt = 20,
    kImageSizeAt = 24,
    kFirmwareOffsetAt = 28,
    kFirmwareLengthAt = 32,
    kFpgaOffsetAt = 36,
    kFpgaLengthAt = 40,
    kVariantAt = 44,
    kSeedAt = 48,
    kDataCrcAt = 52,
    kHeaderCrcAt = 60,
};

uint32_t Read32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }
uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void Write32(uint8_t* at, uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(value >> 8 * k);
}

uint32_t Crc(const uint8_t* data, uint64_t length) {
    uint32_t crc = 0;
    if (length > 0) CCrc32Static::ComputeCrc32(data, static_cast<uint32_t>(length), crc);
    return crc;
}

FirmwareImageInfo ReadHeader(const uint8_t* data) {
    FirmwareImageInfo info;
    info.family = Read32(data + kFamilyAt);
    info.contents = Read32(data + kContentsAt);
    info.firmwareVersion = Read32(data + kFirmwareVersionAt);
    info.fpgaVersion = Read32(data + kFpgaVersionAt);
    info.imageSize = Read32(data + kImageSizeAt);
    info.firmwareOffset = Read32(data + kFirmwareOffsetAt);
    info.firmwareLength = Read32(data + kFirmwareLengthAt);
    info.fpgaOffset = Read32(data + kFpgaOffsetAt);
    info.fpgaLength = Read32(data + kFpgaLengthAt);
    info.variant = Read32(data + kVariantAt);
    info.seed = Read32(data + kSeedAt);
    return info;
}

// A present section lies whole between the header and the image end; an absent one is empty.
bool SectionFits(bool present, uint32_t offset, uint32_t length, uint32_t imageSize) {
    if (!present) return offset == 0 && length == 0;
    return length > 0 && offset >= kFirmwareImageHeaderSize && offset <= imageSize && length <= imageSize - offset;
}

bool SectionsGood(const FirmwareImageInfo& h) {
    const bool firmware = (h.contents & kImageHasFirmware) != 0, fpga = (h.contents & kImageHasFpga) != 0;
    if ((h.contents & ~(kImageHasFirmware | kImageHasFpga)) != 0 || (!firmware && !fpga)) return false;
    if (!SectionFits(firmware, h.firmwareOffset, h.firmwareLength, h.imageSize) ||
        !SectionFits(fpga, h.fpgaOffset, h.fpgaLength, h.imageSize))
        return false;
    if (!firmware || !fpga) return true;
    const uint64_t firmwareEnd = uint64_t{h.firmwareOffset} + h.firmwareLength;
    const uint64_t fpgaEnd = uint64_t{h.fpgaOffset} + h.fpgaLength;
    return firmwareEnd <= h.fpgaOffset || fpgaEnd <= h.firmwareOffset;
}

}  // namespace

const char* FirmwareImageCheckText(FirmwareImageCheck result) {
    switch (result) {
        case FirmwareImageCheck::kGood: return "good";
        case FirmwareImageCheck::kTooShort: return "shorter than its header";
        case FirmwareImageCheck::kNotAnImage: return "not a firmware image";
        case FirmwareImageCheck::kHeaderCorrupted: return "header CRC mismatch";
        case FirmwareImageCheck::kWrongSize: return "size differs from its header";
        case FirmwareImageCheck::kBadSections: return "sections outside the image";
        case FirmwareImageCheck::kDataCorrupted: return "data CRC mismatch";
    }
    return "unknown";
}

FirmwareImageCheck CheckFirmwareImage(const uint8_t* data, uint64_t length, FirmwareImageInfo& info) {
    info = FirmwareImageInfo{};
    if (!data || length < kFirmwareImageHeaderSize) return FirmwareImageCheck::kTooShort;
    if (std::memcmp(data + kMagicAt, kFirmwareImageMagic, 4) != 0 ||
        Read16(data + kHeaderSizeAt) != kFirmwareImageHeaderSize || Read16(data + kFormatAt) != kFirmwareImageFormat)
        return FirmwareImageCheck::kNotAnImage;
    if (Crc(data, kHeaderCrcAt) != Read32(data + kHeaderCrcAt)) return FirmwareImageCheck::kHeaderCorrupted;
    info = ReadHeader(data);
    if (info.imageSize != length) return FirmwareImageCheck::kWrongSize;
    if (!SectionsGood(info)) return FirmwareImageCheck::kBadSections;
    if (Crc(data + kFirmwareImageHeaderSize, length - kFirmwareImageHeaderSize) != Read32(data + kDataCrcAt))
        return FirmwareImageCheck::kDataCorrupted;
    return FirmwareImageCheck::kGood;
}

FirmwareImageInfo LayOutFirmwareImage(uint32_t family, uint32_t contents, uint32_t firmwareVersion,
                                      uint32_t fpgaVersion, uint32_t imageSize, uint32_t variant, uint32_t seed) {
    FirmwareImageInfo info;
    info.family = family;
    info.contents = contents;
    info.firmwareVersion = firmwareVersion;
    info.fpgaVersion = fpgaVersion;
    info.imageSize = imageSize;
    info.variant = variant;
    info.seed = seed;
    const uint32_t fpgaStart = imageSize - imageSize / 4;
    const bool firmware = (contents & kImageHasFirmware) != 0, fpga = (contents & kImageHasFpga) != 0;
    if (firmware) {
        info.firmwareOffset = kFirmwareImageHeaderSize;
        info.firmwareLength = (fpga ? fpgaStart : imageSize) - kFirmwareImageHeaderSize;
    }
    if (fpga) {
        info.fpgaOffset = firmware ? fpgaStart : kFirmwareImageHeaderSize;
        info.fpgaLength = imageSize - info.fpgaOffset;
    }
    return info;
}

std::vector<uint8_t> MakeFirmwareImage(const FirmwareImageInfo& info) {
    std::vector<uint8_t> image(info.imageSize < kFirmwareImageHeaderSize ? kFirmwareImageHeaderSize : info.imageSize,
                               0);
    uint8_t* h = image.data();
    std::memcpy(h + kMagicAt, kFirmwareImageMagic, 4);
    h[kHeaderSizeAt] = kFirmwareImageHeaderSize;
    h[kFormatAt] = kFirmwareImageFormat;
    Write32(h + kFamilyAt, info.family);
    Write32(h + kContentsAt, info.contents);
    Write32(h + kFirmwareVersionAt, info.firmwareVersion);
    Write32(h + kFpgaVersionAt, info.fpgaVersion);
    Write32(h + kImageSizeAt, info.imageSize);
    Write32(h + kFirmwareOffsetAt, info.firmwareOffset);
    Write32(h + kFirmwareLengthAt, info.firmwareLength);
    Write32(h + kFpgaOffsetAt, info.fpgaOffset);
    Write32(h + kFpgaLengthAt, info.fpgaLength);
    Write32(h + kVariantAt, info.variant);
    Write32(h + kSeedAt, info.seed);
    // The sections' bytes stand for code: fixed by the seed, different for every image.
    std::mt19937 random(info.seed);
    for (size_t at = kFirmwareImageHeaderSize; at + 4 <= image.size(); at += 4) Write32(h + at, random());
    SealFirmwareImage(image.data(), image.size());
    return image;
}

bool SealFirmwareImage(uint8_t* data, uint64_t length) {
    if (!data || length < kFirmwareImageHeaderSize) return false;
    Write32(data + kDataCrcAt, Crc(data + kFirmwareImageHeaderSize, length - kFirmwareImageHeaderSize));
    Write32(data + kHeaderCrcAt, Crc(data, kHeaderCrcAt));
    return true;
}

}  // namespace flash
