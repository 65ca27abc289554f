// The Halvo firmware update: the connection's check with the package library, the update from
// a flash image and the partition compare.
#include "halvo/flash/HalvoFirmwareUpdate.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "device/LogPointer.h"
#include "flash/FirmwareImage.h"
#include "flash/FlashUtils.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "platform/clock.h"
#include "platform/user_prompt.h"

namespace halvo {

namespace {

// Checks, writes and compares the scanner's firmware flash through two routes.
// CheckForFirmwareUpgrade reads the flash, asks the package library for an offer, merges it into a
// local copy and writes that copy. FlashUpdateFromFile loads an image and hands it to FlashUpdate,
// which lays its partitions over what the scanner holds, writes, reads back and compares. On both
// routes the complete result is checked in memory before the first byte is written, and refusals
// return 0. The working image, the notice flag and the pending-reboot flag are state of the
// object.
constexpr uint32_t kImageFamily = 2;
// Compared with the top byte of the running version: 0x01020304 shifted right by 24 gives 0x01, so
// the boot loader is running.
constexpr uint32_t kBootLoaderKind = 0x01;
constexpr const char* kUpdatingCaption = "Your Scanner's Firmware is being updated...";
constexpr const char* kUpdatingText =
    "DO NOT DISCONNECT OR POWER OFF YOUR SCANNER!\n\n\nYou Will Be Notified When The Update Is Complete.\n\nThis "
    "update should not take more than 30 Seconds...";
constexpr const char* kUpdatedCaption = "Your Scanner's Firmware has been updated.";
// The 15 seconds are only wording; the real pause is kUpdatedNoticeMs, so the two have to be
// changed together.
constexpr const char* kUpdatedText =
    "You Do Not Have To Do Anything Once\nThe Scanner Has Been Reinitialized - Thank You.\n\nYour Scanner Will "
    "Reinitialize In 15 Seconds...";
constexpr const char* kCriticalCaption = "Halvo CRITICAL OPERATION";
// OK with the exclamation icon, system-modal and topmost.
constexpr UINT kCriticalBox = 0x41030;

// What the package library is handed with the Halvo device type; it does not read it.
struct UpdatePackageContext {
    // CheckForFirmwareUpgrade fills this by position, so the order of the fields has to match its
    // initialiser.
    uint8_t* image;
    uint32_t size;
    char* text;
    uint32_t textSize;
};

// The version of the firmware image at the start of the firmware partition of `flash`, 0 when
// the checksum page does not vouch for one of the family.
uint32_t FirmwareVersionIn(const uint8_t* flash, uint32_t size) {
    const FlashImageCheck check = CheckFlashImage(flash, size);
    // The length used below comes from this check, so it may only be used once the check has
    // passed.
    if (!check.FirmwareGood()) return 0;
    flash::FirmwareImageInfo info;
    if (flash::CheckFirmwareImage(flash + kFirmwareOffset, check.firmwareLength, info) !=
            flash::FirmwareImageCheck::kGood ||
        info.family != kImageFamily)
        return 0;
    // Callers take 0 as "no good firmware", so the version is returned only after the page, the
    // image and the family have all passed.
    return info.firmwareVersion;
}

}  // namespace

CHalvoFirmwareUpdate::CHalvoFirmwareUpdate(CHalvoCommands& commands, FirmwareUpdateOwner& owner)
    : commands_(commands),
      owner_(owner),
      access_(commands, owner),
      image_(std::make_unique<CFlashUtils>(HalvoFlashLayout())) {}

// The notice is keyed by this object's address, so it must not outlive the object.
CHalvoFirmwareUpdate::~CHalvoFirmwareUpdate() { CloseNotice(); }

void CHalvoFirmwareUpdate::ShowNotice(const char* caption, const char* text) {
    // Set before the notice goes up, so that a CloseNotice arriving meanwhile finds something to
    // close.
    noticeShown_ = true;
    platform::ShowNotice(this, caption, text);
}

void CHalvoFirmwareUpdate::CloseNotice() {
    // The exchange reads and clears the flag in one step, so repeated or competing calls close a
    // shown notice once.
    if (noticeShown_.exchange(false)) platform::CloseNotice(this);
}

// Returns the reason for the log, or null when the package is acceptable. Here the firmware image
// is expected at offset 0 of the package, while FirmwareVersionIn looks for it at kFirmwareOffset
// of a whole flash.
const char* CHalvoFirmwareUpdate::RefusePackage(const uint8_t* package, uint32_t size, uint32_t offered) const {
    flash::FirmwareImageInfo info;
    const flash::FirmwareImageCheck result = flash::CheckFirmwareImage(package, size, info);
    if (result != flash::FirmwareImageCheck::kGood) return flash::FirmwareImageCheckText(result);
    if (info.family != kImageFamily || !(info.contents & flash::kImageHasFirmware)) return "not a Halvo firmware";
    if (info.firmwareVersion != offered) return "not the firmware version offered";
    return nullptr;
}

int CHalvoFirmwareUpdate::CheckForFirmwareUpgrade() {
    LOG_LINE(Tag(), LOG_CALL, "-CheckForFirmwareUpgrade()");
    // Cleared first, so every return that asks for no reboot leaves it false.
    rebootPending_ = false;
    const uint32_t running = owner_.FirmwareVersion();
    if (running >> 24 == kBootLoaderKind) {
        // Set before the reboot is requested, so it already holds while the board goes down. The 1
        // returned here means a reboot was requested, not that anything was written.
        rebootPending_ = true;
        LOG_LINE(Tag(), LOG_ERROR, "-CheckForFirmwareUpgrade: Bootloader is running (Ver. 0x%08X)", running);
        commands_.RebootBoard();
        return 1;
    }
    // The top byte is left out of the dotted form: 0x02030405 is logged as 03.04.05.
    LOG_LINE(Tag(), LOG_TRACE, "-CheckForFirmwareUpgrade: FW %02u.%02u.%02u is running correctly (Ver. 0x%08X)",
             running >> 16 & 0xFF, running >> 8 & 0xFF, running & 0xFF, running);

    const uint32_t variant = owner_.DeviceVariant();
    std::vector<uint8_t> flash(variant == 1 ? kVariantFlashBytes : image_->GetImageSize(), 0);
    uint32_t size = static_cast<uint32_t>(flash.size());
    if (!access_.FPGAReadFlash(flash.data(), &size)) {
        LOG_LINE(Tag(), LOG_ERROR, "-CheckForFirmwareUpgrade: FLASH read failed");
        return 0;
    }
    if (variant != 1) image_->LoadImageFromMemory(flash.data(), size);
    const UpdatePackageFn getPackage = owner_.UpdatePackage();
    if (!getPackage) {
        LOG_LINE(Tag(), LOG_WARN, "-CheckForFirmwareUpgrade: CorvanUpd.dll not loaded");
        return 0;
    }
    UpdatePackageContext context{flash.data(), size, text_, sizeof text_};
    uint32_t newFirmware = 0, newFpga = 0, packageSize = 0;
    uint8_t* package = nullptr;
    // Kept in locals so that the pointers from c_str() stay valid for the whole library call.
    const std::string serial = owner_.SerialText(), version = owner_.FirmwareText();
    if (!getPackage(kDeviceType, serial.c_str(), version.c_str(), 0, &newFirmware, &newFpga, &package, &packageSize,
                    nullptr, nullptr, &context, sizeof context)) {
        LOG_LINE(Tag(), LOG_MESS, "-CheckForFirmwareUpgrade: NO FW update available");
        return 0;
    }
    LOG_LINE(Tag(), LOG_MESS, "-CheckForFirmwareUpgrade: Returned FW buffer 0x%08lx (size %u)", Hex(package),
             packageSize);
    // Past this line newFirmware is not 0. The comparison after the merge relies on that, because
    // FirmwareVersionIn answers 0 for a bad image and would otherwise match.
    if (newFirmware == 0 || newFirmware == running) return 0;
    LOG_LINE(Tag(), LOG_MESS, "-CheckForFirmwareUpgrade: FW will be updated from ver. %08X to ver. %08X", running,
             newFirmware);
    // The package is merged into the second variant's megabyte; a full-image board has none.
    if (variant != 1) {
        LOG_LINE(Tag(), LOG_ERROR, "-CheckForFirmwareUpgrade: no FW package applies to this board (variant %u)",
                 variant);
        return 0;
    }
    // Must come before RefusePackage and MergePackage, which both work on the buffer with this
    // size.
    if (!package || packageSize != kVariantFlashBytes) {
        LOG_LINE(Tag(), LOG_ERROR, "-CheckForFirmwareUpgrade: returned buffer size is different from flash board size");
        return 0;
    }
    if (const char* refusal = RefusePackage(package, packageSize, newFirmware)) {
        LOG_LINE(Tag(), LOG_ERROR, "-CheckForFirmwareUpgrade: FW package refused (%s)", refusal);
        return 0;
    }
    // The merge changes only the local copy, so a refusal just below leaves the scanner as it was.
    // The boot part is checked as well as the firmware version.
    MergePackage(flash, package, packageSize);
    if (FirmwareVersionIn(flash.data(), size) != newFirmware || !CheckFlashImage(flash.data(), size).BootGood()) {
        LOG_LINE(Tag(), LOG_ERROR, "-CheckForFirmwareUpgrade: FW package refused (the merged FLASH does not hold)");
        return 0;
    }

    const bool notify = owner_.UpdateMessageLevel() >= 1;
    if (notify) ShowNotice(kUpdatingCaption, kUpdatingText);
    const int written = access_.FPGAWriteFlash(flash.data(), packageSize, 1);
    if (written) {
        LOG_LINE(Tag(), LOG_MESS, "-CheckForFirmwareUpgrade: FLASH upgrade successful");
        rebootPending_ = true;
        commands_.RebootBoard();
    } else {
        LOG_LINE(Tag(), LOG_ERROR, "-CheckForFirmwareUpgrade: FLASH upgrade failed");
    }
    // The flag is read again because CloseNotice may have cleared it during the write; a notice
    // already taken down is not replaced, and the wait is skipped.
    if (notify && noticeShown_) {
        ShowNotice(kUpdatedCaption, kUpdatedText);
        // Blocks the calling thread; the notice then stays until CloseNotice or the destructor
        // takes it down.
        Sleep(kUpdatedNoticeMs);
    }
    return written;
}

int CHalvoFirmwareUpdate::FlashUpdateFromFile(const char* path) {
    LOG_LINE(Tag(), LOG_CALL, "-FlashUpdateFromFile(0x%08lx)", Hex(path));
    CFlashUtils file(HalvoFlashLayout());
    int result = 0;
    // A null path fails here before the loader sees it, and is logged as an empty name.
    if (!path || !file.LoadImageFromFile(path)) {
        LOG_LINE(Tag(), LOG_ERROR, "-Flash file \"%s\" loading failed", path ? path : "");
    } else {
        // Takes the boot partition along and shows no message box.
        result = FlashUpdate(file, 1, 0);
    }
    if (!result) {
        LOG_LINE(Tag(), LOG_ERROR, "-FPGA update failed");
        return 0;
    }
    LOG_LINE(Tag(), LOG_MESS, "-Flash update successfully!");
    if (owner_.ResetBoardAfterUpdate()) commands_.RebootBoard();
    return result;
}

int CHalvoFirmwareUpdate::FlashUpdate(const CFlashUtils& image, int withBoot, int notify) {
    LOG_LINE(Tag(), LOG_CALL, "-FlashUpdate(0x%08lx,%d,%d)", Hex(&image), withBoot, notify);
    // Checked before the scanner is read, so an unusable image costs no flash access.
    const uint32_t newVersion = FirmwareVersionIn(image.GetImageData(), image.GetImageSize());
    if (newVersion == 0) {
        LOG_LINE(Tag(), LOG_ERROR, "-FLASH update refused: the image's checksum page does not vouch for its firmware");
        return 0;
    }
    const uint32_t readSize = owner_.DeviceVariant() == 1 ? kVariantFlashBytes : image_->GetImageSize();
    // Cleared so that nothing from an earlier run remains where the read does not write.
    std::memset(image_->GetImageData(), 0, image_->ImageBytes());
    uint32_t size = readSize;
    // The scanner's own contents are the base: partitions not copied below keep what the device
    // already holds.
    if (!image_->SetImageSize(readSize) || !access_.FPGAReadFlash(image_->GetImageData(), &size)) {
        LOG_LINE(Tag(), LOG_ERROR, "-FLASH read failed");
        return 0;
    }
    // The checksum page and the upgrade-test page vouch for the partitions taken with them.
    const uint8_t* source = image.GetImageData();
    // With any other value partition 0 stays the scanner's own, and the BootGood check below then
    // tells whether the page just copied also fits that older boot partition.
    if (withBoot == 1) image_->CopyPartition(0, source, image.GetPartition(0).size);
    image_->CopyPartition(1, source, 0);
    image_->CopyPartition(12, source, 0);
    // The order matters: the copies come first, then the size, then the check of the merged
    // result. The size becomes the larger of the two, so a 0x100000 byte image over a 0x200000
    // byte read keeps 0x200000.
    if (!image_->CopyPartition(13, source, image.GetPartition(13).size) ||
        !image_->SetImageSize(std::max(image.GetImageSize(), readSize)) ||
        !CheckFlashImage(image_->GetImageData(), image.GetImageSize()).BootGood()) {
        LOG_LINE(Tag(), LOG_ERROR, "-FLASH update refused: the image does not hold with the scanner's boot partition");
        return 0;
    }
    if (notify) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "Firmware upgrade from ver. %08X to ver. %08X\n\nThe Halvo software is going to run a CRITICAL "
                      "operation on the device.\n\nDO NOT ABSOLUTELY POWER OFF THE DEVICE, PLEASE.\n\nPlease, wait "
                      "for the light on the Halvo to become yellow again.\n",
                      owner_.FirmwareVersion(), newVersion);
        // Blocks until the user answers, so the write starts only afterwards.
        MessageBox(nullptr, text, kCriticalCaption, kCriticalBox);
    }
    // Only as many bytes as the new image has are written, even when the working image is longer.
    if (!access_.FPGAWriteFlash(image_->GetImageData(), image.GetImageSize(), withBoot)) {
        LOG_LINE(Tag(), LOG_ERROR, "-FLASH update during write");
        return 0;
    }
    // Read into a separate object because image_ still holds the reference for the comparison. The
    // size is set again since the earlier read received it by address.
    CFlashUtils readBack(HalvoFlashLayout());
    size = readSize;
    if (!readBack.SetImageSize(readSize) || !access_.FPGAReadFlash(readBack.GetImageData(), &size)) return 0;
    // With 0 as the last argument only the firmware partition decides the result returned.
    const int same = FlashCompare(readBack, *image_, 0);
    if (same) LOG_LINE(Tag(), LOG_MESS, "-FLASH update successfull!");
    else LOG_LINE(Tag(), LOG_ERROR, "-FLASH test failed");
    return same;
}

int CHalvoFirmwareUpdate::FlashCompare(const CFlashUtils& readBack, const CFlashUtils& reference, int all) {
    LOG_LINE(Tag(), LOG_CALL, "-FlashCompare(0x%08lx,0x%08lx,%d)", Hex(&readBack), Hex(&reference), all);
    // Partitions 1, 3, 4 and 12 are not in this list, so even a full comparison does not cover
    // them.
    static constexpr uint32_t kAll[] = {0, 2, 5, 6, 7, 8, 9, 10, 11, 13};
    static constexpr uint32_t kFirmware[] = {CFlashUtils::kFirmwarePartition};
    // The explicit span gives both branches one type, since the arrays differ in length (10 and
    // 1).
    return access_.ComparePartitions(readBack, reference, all ? std::span<const uint32_t>(kAll) : kFirmware);
}

}  // namespace halvo
