// The Halvo flash access: writes with their programming wait, reads with their checks, dumps.
#include "halvo/flash/HalvoFlashAccess.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "flash/FlashUtils.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "platform/clock.h"

namespace halvo {

namespace {

constexpr uint32_t kPromUnreadablePolls = 11;

// The dump counters of the engine, each from 0 when it loads.
std::atomic<uint32_t> g_writeDumps{0};
std::atomic<uint32_t> g_readDumps{0};
std::atomic<uint32_t> g_partitionDumps{0};

// A dump that cannot be written is skipped.
void WriteDump(const char* name, const uint8_t* data, uint32_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace

int CHalvoFlashAccess::FPGASendFlashCommand(uint32_t command, uint32_t value, uint32_t extra) {
    return commands_.SendFlashCommand(command, value, extra);
}

int CHalvoFlashAccess::FlashSendData(const uint8_t* data, uint32_t size) {
    if (!data || size == 0) return 0;
    const uint32_t pages = (size + kFlashPageBytes - 1) / kFlashPageBytes;
    // A page count of more than 16 bits cannot be announced.
    if (pages > 0xFFFF) return 0;
    const uint32_t variant = owner_.DeviceVariant();
    const uint32_t sent = variant == 0 ? pages * kFlashPageBytes : variant == 1 ? kVariantFlashBytes : size;
    return commands_.SendFlashData(data, size, static_cast<uint16_t>(pages), sent);
}

int CHalvoFlashAccess::FPGAWriteFlash(const uint8_t* data, uint32_t size, int withBoot) {
    if (!data || size == 0) return 0;
    if (owner_.SaveFlash()) {
        char name[40];
        std::snprintf(name, sizeof name, "MS_FLASH_WRITE_%04u.bin", g_writeDumps++);
        WriteDump(name, data, size);
    }
    if (!FlashSendData(data, size)) {
        LOG_LINE(Tag(), LOG_ERROR, "-FPGAWriteFlash USB transfer failed (0x%08lx,%u)", Hex(data), size);
        return 0;
    }
    if (!FPGASendFlashCommand(withBoot ? kFlashProgramWithBoot : kFlashProgram, 0, 0)) {
        LOG_LINE(Tag(), LOG_ERROR, "-FPGAWriteFlash USB command failed (%u)", withBoot ? 1u : 0u);
        return 0;
    }
    if (!FlashWaitForProgrammingEnd()) return 0;
    return owner_.ReloadAfterProgramming() ? commands_.SendReloadFlashParams() : 1;
}

int CHalvoFlashAccess::FPGAReadFlash(uint8_t* buffer, uint32_t* size, uint16_t firstPage, const FlashPlaces& places) {
    if (!buffer || !size || *size == 0) return 0;
    const uint32_t variant = owner_.DeviceVariant();
    const uint32_t pages = variant == 1 ? kFlashReadPages : *size / kFlashPageBytes;
    if (pages == 0 || pages > kFlashReadPages || firstPage + pages > kFlashReadPages) return 0;
    if (!commands_.ReadFlashImage(buffer, *size, static_cast<uint16_t>(pages), firstPage)) return 0;
    if (owner_.SaveFlash()) {
        char name[40];
        std::snprintf(name, sizeof name, "MS_FLASH_READ_%04u.bin", g_readDumps++);
        WriteDump(name, buffer, *size);
    }
    if (variant == 0) {
        if (firstPage == 0) CheckReadImage(buffer, *size, places);
    } else LOG_LINE(Tag(), LOG_MESS, "Halvo ARM type: no Crc32 check performed here.");
    return 1;
}

void CHalvoFlashAccess::CheckReadImage(const uint8_t* image, uint32_t size, const FlashPlaces& places) {
    const FlashImageCheck check = CheckFlashImage(image, size, places);
    if (!check.whole) {
        LOG_LINE(Tag(), LOG_ERROR, "-FPGAReadFlash failed: image of %u bytes ends before the firmware", size);
        return;
    }
    if (!check.BootGood())
        LOG_LINE(Tag(), LOG_ERROR, "-FPGAReadFlash failed: Crc32 Smallboot corrupted (0x%08x != 0x%08x)",
                 check.storedBootCrc, check.bootCrc);
    if (!check.UpgradeMarked())
        LOG_LINE(Tag(), LOG_ERROR,
                 "-FPGAReadFlash warning: Upgrade test page corrupted (0x%02x). FLASH must be updated.",
                 check.upgradeTest);
    else if (check.storedFirmwareCrc != check.firmwareCrc)
        LOG_LINE(Tag(), LOG_ERROR, "-FPGAReadFlash failed: Crc32 Firmware corrupted (0x%08x != 0x%08x)",
                 check.storedFirmwareCrc, check.firmwareCrc);
}

int CHalvoFlashAccess::ReadPromStatus(uint8_t* status) { return commands_.ReadPromStatus(status); }

int CHalvoFlashAccess::FlashWaitForProgrammingEnd() {
    uint32_t unreadable = 0;
    for (uint32_t poll = 0; poll < kMaxPromPolls; ++poll) {
        Sleep(kPromPollMs);
        uint8_t status = 0;
        if (!ReadPromStatus(&status)) {
            if (++unreadable < kPromUnreadablePolls) continue;
            LOG_LINE(Tag(), LOG_ERROR, "-FlashWaitForProgrammingEnd failed to get prom status");
            return 0;
        }
        unreadable = 0;
        switch (status) {
            case kPromErasing:
            case kPromWriting:
            case kPromVerifying: continue;
            case kPromFinished:
                LOG_LINE(Tag(), LOG_MESS, "-FlashWaitForProgrammingEnd successful (%u)", status);
                return 1;
            case kPromFailed:
                LOG_LINE(Tag(), LOG_ERROR, "-FlashWaitForProgrammingEnd flash programming failed !!!");
                return 0;
            default:
                LOG_LINE(Tag(), LOG_ERROR, "-FlashWaitForProgrammingEnd Invalid PROM Status (%u)", status);
                return 0;
        }
    }
    LOG_LINE(Tag(), LOG_ERROR, "-FlashWaitForProgrammingEnd flash programming failed: still busy after %u polls",
             kMaxPromPolls);
    return 0;
}

int CHalvoFlashAccess::ComparePartitions(const CFlashUtils& readBack, const CFlashUtils& reference,
                                         std::span<const uint32_t> partitions) {
    for (const uint32_t index : partitions) {
        const CFlashUtils::Partition part = reference.GetPartition(index);
        // Only what both images hold is compared.
        if (part.offset + part.size > readBack.GetImageSize() || part.offset + part.size > reference.GetImageSize()) {
            LOG_LINE(Tag(), LOG_ERROR, "-FLASH compare failed: partition %u beyond the image read", index);
            return 0;
        }
        const uint8_t* a = readBack.GetImageData() + part.offset;
        const uint8_t* b = reference.GetImageData() + part.offset;
        const int order = std::memcmp(a, b, part.size);
        if (order == 0) continue;
        if (owner_.SaveFlash()) {
            char name[40];
            std::snprintf(name, sizeof name, "PartitionUpdate%02u.bin", index);
            WriteDump(name, b, part.size);
            std::snprintf(name, sizeof name, "PartitionOnBoard%02u.bin", index);
            WriteDump(name, a, part.size);
        }
        LOG_LINE(Tag(), LOG_ERROR, "-FLASH compare failed: %d", order < 0 ? -1 : 1);
        return 0;
    }
    LOG_LINE(Tag(), LOG_MESS, "-FLASH compare successfull!");
    return 1;
}

void CHalvoFlashAccess::DumpPartitions(CFlashUtils& image, bool read, std::span<const PartitionDump> parts) {
    const uint32_t dump = g_partitionDumps++;
    if (!read || !owner_.SaveFlash()) return;
    for (const PartitionDump& part : parts) {
        uint32_t size = 0;
        const uint8_t* data = image.GetPartitionData(part.partition, &size);
        char name[48];
        std::snprintf(name, sizeof name, "%04u_%s.bin", dump, part.name);
        WriteDump(name, data, size);
    }
}

}  // namespace halvo
