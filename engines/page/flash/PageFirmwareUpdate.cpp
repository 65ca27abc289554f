// The page scanner's firmware check at connection, flash update and partition compare.
#include "page/flash/PageFirmwareUpdate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "flash/FlashUtils.h"
#include "flash/FlashWords.h"
#include "halvo/flash/HalvoFlashAccess.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/protocol/HalvoCommands.h"
#include "page/flash/PageFlashImage.h"
#include "platform/clock.h"
#include "platform/clocked_sync.h"
#include "platform/user_prompt.h"

namespace page {

namespace {

constexpr uint32_t kBootFirmwareKind = 1;
constexpr uint32_t kAskUser = 1;
constexpr uint32_t kWithoutBox = 2;
// Boards up to 2.2 do not take the firmware.
constexpr uint32_t kLastOldMajor = 2;
constexpr uint32_t kFirstNewMinor = 3;
constexpr const char* kCaption = "Lorix Page Scanner Extension CRITICAL OPERATION";
// OK only, system-modal and topmost; with the warning or the information icon.
constexpr UINT kWarningBox = 0x41030;
constexpr UINT kInformationBox = 0x41040;
constexpr const char* kDoneText =
    "Firmware upgrade successful.\n\nThe Lorix Page Scanner Extension will now reboot and \nreconnect "
    "automatically.\n\nPress OK to continue.\n";

}  // namespace

CPageFirmwareUpdate::CPageFirmwareUpdate(CHalvoCommands& commands, halvo::CHalvoFlashAccess& access,
                                         PageFirmwareOwner& owner)
    : commands_(commands),
      access_(access),
      owner_(owner),
      update_(std::make_unique<CFlashUtils>(PageFlashLayout())),
      onBoard_(std::make_unique<CFlashUtils>(PageFlashLayout())) {
    const std::span<const uint8_t> image = BuiltInFlashImage();
    update_->LoadImageFromMemory(image.data(), static_cast<uint32_t>(image.size()));
}

CPageFirmwareUpdate::~CPageFirmwareUpdate() = default;

int CPageFirmwareUpdate::CheckForFirmwareUpgrade() {
    const uint32_t tag = owner_.LogTag();
    LOG_LINE(tag, LOG_CALL, "-CheckForFirmwareUpgrade()");
    reconnectNeeded_ = false;
    const uint32_t version = owner_.RunningFirmware();
    const uint32_t autoUpdate = owner_.AutoUpdateSetting();
    LOG_LINE(tag, LOG_MESS, "-FW Version: OnBoard 0x%08x, Required 0x%08x", version, owner_.RequiredFirmware());
    const bool bootOnly = version >> 24 == kBootFirmwareKind;
    if (bootOnly) {
        // A board whose boot firmware still runs after one reboot or update is left as it is:
        // rebooting it at every connection would never end.
        if (bootFirmwareHandled_) {
            LOG_LINE(tag, LOG_ERROR, "-Boot firmware still running: the board is not rebooted again");
            return 0;
        }
        bootFirmwareHandled_ = true;
        if (autoUpdate == 0) {
            reconnectNeeded_ = true;
            commands_.RebootBoard();
            return 1;
        }
    } else if (version >= owner_.RequiredFirmware()) {
        if (autoUpdate != 0) LOG_LINE(tag, LOG_MESS, "-The firmware is up to date (FW ver. 0x%08x)", version);
        return 1;
    } else if (autoUpdate == 0) {
        LOG_LINE(tag, LOG_WARN, "-The firmware is NOT up to date (FW ver. 0x%08x), but the AutoUpdate is disabled",
                 version);
        return 1;
    }
    uint32_t major = 0, minor = 0;
    if (!owner_.BoardLevel(&major, &minor)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update refused: the manufacturing data cannot be read");
        return 0;
    }
    LOG_LINE(tag, LOG_MESS, "-FLASH Update VB %u.%u", major, minor);
    if (major <= kLastOldMajor && minor < kFirstNewMinor) {
        LOG_LINE(tag, LOG_ERROR, "-NO Longer supporting Rev 2.2");
        return 0;
    }
    if (!FlashUpdate(*update_, 1, 1)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update failed");
        return 0;
    }
    LOG_LINE(tag, LOG_MESS, "-FLASH update successful!");
    reconnectNeeded_ = true;
    commands_.RebootBoard();
    Sleep(kAfterRebootMs);
    return 1;
}

const char* CPageFirmwareUpdate::RefuseSource(const CFlashUtils& source, int withBoot) const {
    uint32_t size = 0;
    const uint8_t* test = const_cast<CFlashUtils&>(source).GetPartitionData(kUpgradeTestPartition, &size);
    if (!std::all_of(test, test + size, [](uint8_t b) { return b == kWritableMark; })) return "Wrong file layout";
    const halvo::FlashImageCheck check = halvo::CheckFlashImage(source.GetImageData(), source.GetImageSize());
    if (!check.FirmwareGood()) return "Crc32 Firmware corrupted";
    if (withBoot == 1 && !check.BootGood()) return "Crc32 Smallboot corrupted";
    return nullptr;
}

bool CPageFirmwareUpdate::Confirmed(int ask, uint32_t fromVersion) const {
    const uint32_t autoUpdate = owner_.AutoUpdateSetting();
    if (autoUpdate == kWithoutBox) return true;
    if (!ask || autoUpdate != kAskUser) return false;
    char text[400];
    std::snprintf(
        text, sizeof text,
        "Firmware upgrade from ver. %08X to ver. %08X\n\nThe software is going to run a CRITICAL operation on "
        "the device that will require less than 30 seconds.\n\nPLEASE DO NOT ABSOLUTELY POWER OFF THE "
        "UNIT.\n\nPress OK to continue...",
        fromVersion, owner_.RequiredFirmware());
    return MessageBox(nullptr, text, kCaption, kWarningBox) == IDOK;
}

bool CPageFirmwareUpdate::ReadScanner(CFlashUtils& image) {
    std::memset(image.GetImageData(), 0, image.ImageBytes());
    uint32_t size = image.GetImageSize();
    if (access_.FPGAReadFlash(image.GetImageData(), &size, 0)) return true;
    owner_.TraceFirmwareLog();
    return false;
}

int CPageFirmwareUpdate::FlashUpdate(const CFlashUtils& source, int withBoot, int ask) {
    const uint32_t tag = owner_.LogTag();
    LOG_LINE(tag, LOG_CALL, "-FlashUpdate(0x%08lx,%d,%d)", Hex(&source), withBoot, ask);
    if (const char* refusal = RefuseSource(source, withBoot)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update failed (%s)", refusal);
        return 0;
    }
    const bool described = IsLegacyFlashLayout() == 0;
    CFlashUtils& onBoard = *onBoard_;
    onBoard.SetImageSize(onBoard.ImageBytes());
    if (!ReadScanner(onBoard)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH read failed");
        return 0;
    }
    // The checksum page and the upgrade-test page vouch for what is taken with them.
    const uint8_t* bytes = source.GetImageData();
    const uint32_t sourceSize = source.GetImageSize();
    if (withBoot == 1) onBoard.CopyPartition(0, bytes, source.GetPartition(0).size);
    onBoard.CopyPartition(1, bytes, 0);
    onBoard.CopyPartition(kUpgradeTestPartition, bytes, 0);
    const bool merged = onBoard.CopyPartition(kFirmwarePartition, bytes, source.GetPartition(kFirmwarePartition).size);
    const halvo::FlashImageCheck check = halvo::CheckFlashImage(onBoard.GetImageData(), sourceSize);
    if (!merged || !check.BootGood() || !check.FirmwareGood()) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update failed (the image does not hold with the scanner's boot program)");
        onBoard.SetImageSize(onBoard.ImageBytes());
        return 0;
    }
    if (!Confirmed(ask, owner_.RunningFirmware())) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update failed (not allowed: nothing written)");
        onBoard.SetImageSize(onBoard.ImageBytes());
        return 0;
    }
    // Whole pages go: the last one keeps the scanner's own bytes after the source's.
    const uint32_t written =
        (sourceSize + halvo::kFlashPageBytes - 1) / halvo::kFlashPageBytes * halvo::kFlashPageBytes;
    if (!access_.FPGAWriteFlash(onBoard.GetImageData(), written, withBoot)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update during write");
        owner_.TraceFirmwareLog();
        onBoard.SetImageSize(onBoard.ImageBytes());
        return 0;
    }
    CFlashUtils readBack(PageFlashLayout());
    int same = 0;
    if (ReadScanner(readBack)) {
        // A flash that describes itself is compared where its table puts the firmware.
        if (described) {
            LoadRomTableDescriptor(&readBack);
            LoadRomTableDescriptor(&onBoard);
        }
        same = FlashCompare(readBack, onBoard, 0);
        if (same) {
            LOG_LINE(tag, LOG_MESS, "-FLASH update successful!");
            if (ask && owner_.AutoUpdateSetting() == kAskUser)
                MessageBox(nullptr, kDoneText, kCaption, kInformationBox);
        } else {
            LOG_LINE(tag, LOG_ERROR, "-FLASH test failed");
            owner_.TraceFirmwareLog();
        }
    }
    onBoard.InitPartitionTable();
    onBoard.SetImageSize(onBoard.ImageBytes());
    return same;
}

int CPageFirmwareUpdate::IsLegacyFlashLayout() {
    uint8_t block[halvo::kFlashLayoutBlockBytes] = {};
    if (!commands_.ReadFlashLayoutBlock(block)) return 1;
    const uint8_t* marks = block + kLayoutMarkOffset;
    const uint8_t* end = block + sizeof block;
    for (const uint8_t mark : kLayoutMarks)
        if (std::all_of(marks, end, [mark](uint8_t b) { return b == mark; })) return 0;
    return 1;
}

int CPageFirmwareUpdate::GetFlashResourceInfo(uint32_t resource, uint32_t* address, uint32_t* size, uint32_t* page) {
    LOG_LINE(owner_.LogTag(), LOG_CALL, "-GetFlashResourceInfo(0x%08x)", resource);
    if (resource >= kFlashPartitions || !address || !size || !page) {
        commands_.Owner().SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    std::lock_guard<platform::RecursiveMutex> command(commands_.Owner().CommandMutex());
    uint8_t reply[halvo::kFlashResourceBytes];
    if (!commands_.FlashWaitForStatus(0, kFlashStatusPollMs) ||
        !commands_.ReadFlashResource(static_cast<uint16_t>(resource), reply))
        return 0;
    *address = flash::ReadLe32(reply);
    *size = flash::ReadLe32(reply + 4);
    *page = flash::ReadLe32(reply + 8);
    owner_.TraceFirmwareLog();
    return 1;
}

void CPageFirmwareUpdate::LoadRomTableDescriptor(CFlashUtils* image) {
    if (!image || owner_.RunningFirmware() <= kLastFixedLayoutFirmware) return;
    const uint32_t tag = owner_.LogTag();
    LOG_LINE(tag, LOG_MESS, "-ROM Table descriptor");
    for (uint32_t resource = 0; resource < kFlashPartitions; ++resource) {
        uint32_t address = 0, size = 0, page = 0;
        const int read = GetFlashResourceInfo(resource, &address, &size, &page);
        LOG_LINE(tag, LOG_MESS, "-Resource %02u, Addr 0x%08x, Sz 0x%08x, Page 0x%04x, Ret %u", resource, address, size,
                 page, read);
        if (!read) continue;
        // Later copies and compares go by the table: nothing of it may lie past the image.
        if (address > image->ImageBytes() || size > image->ImageBytes() - address) {
            LOG_LINE(tag, LOG_ERROR, "-Resource %02u outside the flash: partition kept", resource);
            continue;
        }
        image->SetPartition(resource, address, size);
    }
}

int CPageFirmwareUpdate::FlashUpdateFromFile(const char* path) {
    const uint32_t tag = owner_.LogTag();
    LOG_LINE(tag, LOG_CALL, "-FlashUpdateFromFile(0x%08lx)", Hex(path));
    CFlashUtils file(PageFlashLayout());
    if (!path || !file.LoadImageFromFile(path)) {
        LOG_LINE(tag, LOG_ERROR, "-Flash file \"%s\" loading failed", path ? path : "");
        return 0;
    }
    return FlashUpdate(file, 1, 0);
}

int CPageFirmwareUpdate::FlashCompare(const CFlashUtils& a, const CFlashUtils& b, int all) {
    LOG_LINE(owner_.LogTag(), LOG_CALL, "-FlashCompare(0x%08lx,0x%08lx,%d)", Hex(&a), Hex(&b), all);
    static constexpr uint32_t kAll[] = {0, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, kFirmwarePartition};
    static constexpr uint32_t kFirmware[] = {kFirmwarePartition};
    return access_.ComparePartitions(a, b, all ? std::span<const uint32_t>(kAll) : kFirmware);
}

}  // namespace page
