// The simulated Halvo boards' flash images and the Halvo firmware package.
#include "halvo/sim/HalvoFlashMaker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "halvo/flash/HalvoFlashImage.h"

namespace sim {

namespace {

constexpr uint32_t kBootLoaderSeed = 2200;

std::vector<uint8_t> FirmwareOf(uint32_t version, uint32_t size, uint32_t seed, uint32_t family) {
    return flash::MakeFirmwareImage(
        flash::LayOutFirmwareImage(family, flash::kImageHasFirmware, version, 0, size, 0, seed));
}

}  // namespace

std::vector<uint8_t> MakeHalvoFlash(uint32_t size, uint32_t firmwareVersion, uint32_t family, uint32_t firmwareBytes,
                                    uint8_t mark, const halvo::FlashPlaces& places) {
    std::vector<uint8_t> image(size, 0xFF);
    if (size < places.firmware || firmwareBytes > size - places.firmware || places.bootOffset > size ||
        places.bootBytes > size - places.bootOffset)
        return image;
    const std::vector<uint8_t> boot = FirmwareOf(kHalvoBootLoaderVersion, places.bootBytes, kBootLoaderSeed, family);
    std::copy(boot.begin(), boot.end(), image.begin() + places.bootOffset);
    const std::vector<uint8_t> firmware = FirmwareOf(firmwareVersion, firmwareBytes, firmwareVersion, family);
    std::copy(firmware.begin(), firmware.end(), image.begin() + places.firmware);
    halvo::SealFlashImage(image.data(), size, firmwareBytes, mark, places);
    return image;
}

uint32_t BootedFirmware(const std::vector<uint8_t>& flash, uint32_t family, const halvo::FlashPlaces& places) {
    const uint32_t size = static_cast<uint32_t>(flash.size());
    const halvo::FlashImageCheck check = halvo::CheckFlashImage(flash.data(), size, places);
    if (!check.BootGood() || !check.FirmwareGood()) return 0;
    flash::FirmwareImageInfo info;
    if (flash::CheckFirmwareImage(flash.data() + places.firmware, check.firmwareLength, info) !=
            flash::FirmwareImageCheck::kGood ||
        info.family != family || info.firmwareVersion >> 24 != 0x02)
        return 0;
    return info.firmwareVersion;
}

std::string HalvoFirmwareText(uint32_t version, const char* prefix) {
    char text[48];
    std::snprintf(text, sizeof text, "%.24s %02u.%02u.%02u", prefix, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                  version & 0xFF);
    return text;
}

std::vector<uint8_t> MakeHalvoPackage(const flash::FirmwareImageInfo& info) {
    flash::FirmwareImageInfo placed = info;
    placed.firmwareOffset = halvo::kFirmwareOffset;
    placed.firmwareLength = kHalvoFirmwareBytes;
    std::vector<uint8_t> package = flash::MakeFirmwareImage(placed);
    const std::vector<uint8_t> body = MakeHalvoFlash(info.imageSize, info.firmwareVersion);
    // The header stays; a merge keeps the scanner's own bytes there.
    std::copy(body.begin() + flash::kFirmwareImageHeaderSize, body.end(),
              package.begin() + flash::kFirmwareImageHeaderSize);
    flash::SealFirmwareImage(package.data(), package.size());
    return package;
}

}  // namespace sim
