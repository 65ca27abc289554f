// The page scanner's firmware check at connection, flash update and partition compare.
#include "page/flash/PageFirmwareUpdate.h"

#include <algorithm>
#include <array>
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

// Decides at connection whether the scanner's flash must be rewritten, and rewrites it.
// CheckForFirmwareUpgrade hands the carried image to FlashUpdate, and FlashUpdateFromFile hands it
// a file's. WriteAndCompare then takes the scanner's partition table, judges the source against
// it, reads the flash into onBoard_, lays the source's partitions over that copy, asks for leave,
// writes, reads back and compares. The order matters: a failure before the write leaves the flash
// as it was. onBoard_ is both the read buffer and the image written, so its table must be set
// before anything is read or copied.
constexpr uint32_t kBootFirmwareKind = 1;
constexpr uint32_t kAskUser = 1;
constexpr uint32_t kWithoutBox = 2;
// Boards up to 2.2 do not take the firmware.
constexpr uint32_t kLastOldMajor = 2;
constexpr uint32_t kFirstNewMinor = 3;
// OK only, system-modal and topmost; with the warning or the information icon.
constexpr UINT kWarningBox = 0x41030;
constexpr UINT kInformationBox = 0x41040;
// Where only the ask flag decides, the box comes after five beeps of 250 ms at 440 Hz, each
// 100 ms after the last.
constexpr int kAskBeeps = 5;
constexpr DWORD kBeepPauseMs = 100;
constexpr DWORD kBeepHz = 440;
constexpr DWORD kBeepMs = 250;

}  // namespace

// The texts are format strings with fixed arguments: askText takes the running and then the
// required version, and the up-to-date and not-up-to-date lines take the running one. The updated,
// failed and compared lines are printed through %s, so a conversion in them would appear as plain
// text. An update at connection logs the success line twice, as comparedLine and then as
// updatedLine.
const FirmwareUpdateStyle kPageUpdateStyle{
    .confirmedBySetting = true,
    .caption = "Lorix Page Scanner Extension CRITICAL OPERATION",
    .askText =
        "Firmware upgrade from ver. %08X to ver. %08X\n\nThe software is going to run a CRITICAL operation on "
        "the device that will require less than 30 seconds.\n\nPLEASE DO NOT ABSOLUTELY POWER OFF THE "
        "UNIT.\n\nPress OK to continue...",
    .doneText =
        "Firmware upgrade successful.\n\nThe Lorix Page Scanner Extension will now reboot and \nreconnect "
        "automatically.\n\nPress OK to continue.\n",
    .upToDateLine = "-The firmware is up to date (FW ver. 0x%08x)",
    .upToDateLineAlways = false,
    .notUpToDateLine = "-The firmware is NOT up to date (FW ver. 0x%08x), but the AutoUpdate is disabled",
    .updatedLine = "-FLASH update successful!",
    .failedLine = "-FLASH update failed",
    .comparedLine = "-FLASH update successful!",
};

// The commands, access, owner and style are held by reference and must outlive this object. Both
// images start with the fixed layout; the carried one is loaded here and not changed afterwards.
CPageFirmwareUpdate::CPageFirmwareUpdate(CHalvoCommands& commands, halvo::CHalvoFlashAccess& access,
                                         PageFirmwareOwner& owner, const FirmwareUpdateStyle& style)
    : commands_(commands),
      access_(access),
      owner_(owner),
      style_(style),
      update_(std::make_unique<CFlashUtils>(PageFlashLayout())),
      onBoard_(std::make_unique<CFlashUtils>(PageFlashLayout())) {
    const std::span<const uint8_t> image = BuiltInFlashImage();
    update_->LoadImageFromMemory(image.data(), static_cast<uint32_t>(image.size()));
}

// Defined here because the header only forward-declares CFlashUtils, and destroying the unique_ptr
// members needs the complete type.
CPageFirmwareUpdate::~CPageFirmwareUpdate() = default;

// Versions compare as whole words, so 0x02010003 is older than 0x02010004. A word such as
// 0x01000005 has top byte 1 and takes the boot-only path, which skips the version comparison. The
// 1 returned with AutoUpdate off therefore does not mean that the firmware is current. The
// reconnect flag is cleared first, so it speaks for this call alone.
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
        // Set before the attempt, so an update that is refused or fails also uses up the one try.
        bootFirmwareHandled_ = true;
        if (autoUpdate == 0) {
            // The flag is raised before the reboot is sent, so whoever sees the connection drop
            // finds it already set.
            reconnectNeeded_ = true;
            commands_.RebootBoard();
            return 1;
        }
    } else if (version >= owner_.RequiredFirmware()) {
        if (autoUpdate != 0 || style_.upToDateLineAlways) LOG_LINE(tag, LOG_MESS, style_.upToDateLine, version);
        return 1;
    } else if (autoUpdate == 0) {
        if (style_.notUpToDateLine) LOG_LINE(tag, LOG_WARN, style_.notUpToDateLine, version);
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
        LOG_LINE(tag, LOG_ERROR, "%s", style_.failedLine);
        return 0;
    }
    LOG_LINE(tag, LOG_MESS, "%s", style_.updatedLine);
    reconnectNeeded_ = true;
    commands_.RebootBoard();
    Sleep(kAfterRebootMs);
    return 1;
}

// Looks only at the source and the table, without reading the scanner's flash contents. The bounds
// come first because the later steps read the source's bytes at the table's offsets.
const char* CPageFirmwareUpdate::RefuseSource(const CFlashUtils& source, const CFlashUtils& table, int withBoot) const {
    const uint8_t* bytes = source.GetImageData();
    const uint32_t size = source.GetImageSize();
    // What the update takes of the source besides its firmware lies within it.
    for (const uint32_t taken : {0u, 1u, kUpgradeTestPartition}) {
        const CFlashUtils::Partition part = table.GetPartition(taken);
        // Subtracting instead of adding keeps large values from wrapping. With size 1000, a
        // partition at 900 of 200 bytes fails because 200 is more than the 100 left.
        if (part.offset > size || part.size > size - part.offset) return "Wrong file layout";
    }
    const CFlashUtils::Partition test = table.GetPartition(kUpgradeTestPartition);
    if (!std::all_of(bytes + test.offset, bytes + test.offset + test.size,
                     [](uint8_t b) { return b == kWritableMark; }))
        return "Wrong file layout";
    // The source's firmware reaches to its end, which must lie within the flash's firmware
    // partition.
    const CFlashUtils::Partition firmware = table.GetPartition(kFirmwarePartition);
    // WriteAndCompare relies on this when it subtracts the firmware's offset from the source's
    // size: the result is at least 1 and fits the partition.
    if (firmware.offset >= size || size - firmware.offset > firmware.size) return "Wrong file layout";
    const halvo::FlashImageCheck check = halvo::CheckFlashImage(bytes, size, halvo::PlacesOf(table));
    if (!check.FirmwareGood()) return "Crc32 Firmware corrupted";
    if (withBoot == 1 && !check.BootGood()) return "Crc32 Smallboot corrupted";
    return nullptr;
}

// The setting is read afresh here, so a change since the connection check counts. Where the
// setting confirms, 2 passes whatever ask is, 1 needs both ask and the user's OK, and 0 refuses. A
// call with ask 0 thus passes only under 2.
bool CPageFirmwareUpdate::Confirmed(int ask, uint32_t fromVersion) const {
    char text[512];
    std::snprintf(text, sizeof text, style_.askText, fromVersion, owner_.RequiredFirmware());
    if (!style_.confirmedBySetting) {
        if (!ask) return true;
        for (int i = 0; i < kAskBeeps; ++i) {
            Sleep(kBeepPauseMs);
            Beep(kBeepHz, kBeepMs);
        }
        MessageBox(nullptr, text, style_.caption, kWarningBox);
        return true;
    }
    const uint32_t autoUpdate = owner_.AutoUpdateSetting();
    if (autoUpdate == kWithoutBox) return true;
    if (!ask || autoUpdate != kAskUser) return false;
    return MessageBox(nullptr, text, style_.caption, kWarningBox) == IDOK;
}

// The image's partition table must be set before the call, since PlacesOf takes the places from
// it. Clearing the buffer first keeps bytes of an earlier read from passing for this one's.
bool CPageFirmwareUpdate::ReadScanner(CFlashUtils& image, bool described) {
    std::memset(image.GetImageData(), 0, image.ImageBytes());
    uint32_t size = image.ImageBytes();
    // A flash that describes itself is read a second time from its second page on.
    uint32_t rest = size - halvo::kFlashPageBytes;
    if (access_.FPGAReadFlash(image.GetImageData(), &size, 0, halvo::PlacesOf(image)) &&
        (!described || access_.FPGAReadFlash(image.GetImageData() + halvo::kFlashPageBytes, &rest, 1)))
        return true;
    owner_.TraceFirmwareLog();
    return false;
}

// The fixed table is set first and stays when the flash does not describe itself or the running
// firmware is too old to tell. Otherwise each of the partitions must be replaced by its resource:
// one left over from the fixed table could overlap the scanner's real ones.
bool CPageFirmwareUpdate::TakeFlashTable(CFlashUtils& image, bool described) {
    image.InitPartitionTable();
    image.SetImageSize(image.ImageBytes());
    if (!described || !HasResourceTable()) return true;
    if (LoadRomTableDescriptor(&image) != kFlashPartitions) return false;
    // No two partitions may share a byte, and none may be empty.
    std::array<CFlashUtils::Partition, kFlashPartitions> parts;
    for (uint32_t i = 0; i < kFlashPartitions; ++i) parts[i] = image.GetPartition(i);
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (uint32_t i = 0; i < kFlashPartitions; ++i) {
        if (parts[i].size == 0) return false;
        // In offset order, comparing neighbours is enough. A partition at 0 of 0x210 bytes may be
        // followed by one at 0x210, but one at 0x200 is refused, as 0x200 is less than 0x210.
        if (i + 1 < kFlashPartitions && parts[i + 1].offset - parts[i].offset < parts[i].size) return false;
    }
    return true;
}

// Wraps WriteAndCompare so that the fixed table comes back on each of its early returns too; the
// image bytes stay as that call left them.
int CPageFirmwareUpdate::FlashUpdate(const CFlashUtils& source, int withBoot, int ask) {
    LOG_LINE(owner_.LogTag(), LOG_CALL, "-FlashUpdate(0x%08lx,%d,%d)", Hex(&source), withBoot, ask);
    const int same = WriteAndCompare(source, withBoot, ask);
    onBoard_->InitPartitionTable();
    onBoard_->SetImageSize(onBoard_->ImageBytes());
    return same;
}

int CPageFirmwareUpdate::WriteAndCompare(const CFlashUtils& source, int withBoot, int ask) {
    const uint32_t tag = owner_.LogTag();
    // The flash is laid out by the fixed table or, when it describes itself, by its resources:
    // the source is checked, taken and compared where that table puts its partitions.
    const bool described = IsLegacyFlashLayout() == 0;
    CFlashUtils& onBoard = *onBoard_;
    if (!TakeFlashTable(onBoard, described)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update failed (the scanner's flash table does not hold)");
        return 0;
    }
    if (const char* refusal = RefuseSource(source, onBoard, withBoot)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update failed (%s)", refusal);
        return 0;
    }
    // The write below is handed the image from byte 0, so the partitions the source does not
    // supply must hold the scanner's own bytes, or the update would replace them with zeros.
    if (!ReadScanner(onBoard, described)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH read failed");
        return 0;
    }
    // The checksum page and the upgrade-test page vouch for what is taken with them; the
    // firmware is the source's from the start of its partition to the source's end.
    const uint8_t* bytes = source.GetImageData();
    const uint32_t sourceSize = source.GetImageSize();
    const uint32_t firmwareBytes = sourceSize - onBoard.GetPartition(kFirmwarePartition).offset;
    // The first copy that fails ends the chain. The buffer is then partly merged, but merged is
    // false and nothing is written.
    const bool merged = (withBoot != 1 || onBoard.CopyPartition(0, bytes, 0)) && onBoard.CopyPartition(1, bytes, 0) &&
                        onBoard.CopyPartition(kUpgradeTestPartition, bytes, 0) &&
                        onBoard.CopyPartition(kFirmwarePartition, bytes, firmwareBytes);
    const halvo::FlashImageCheck check =
        halvo::CheckFlashImage(onBoard.GetImageData(), sourceSize, halvo::PlacesOf(onBoard));
    // The boot program is judged even when withBoot is not 1. The checksum page now comes from the
    // source while the boot program is still the scanner's, so the two agree only if the source
    // vouches for that same boot program.
    if (!merged || !check.BootGood() || !check.FirmwareGood()) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update failed (the image does not hold with the scanner's boot program)");
        return 0;
    }
    if (!Confirmed(ask, owner_.RunningFirmware())) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update failed (not allowed: nothing written)");
        return 0;
    }
    // Whole pages go: the last one keeps the scanner's own bytes after the source's.
    const uint32_t written =
        (sourceSize + halvo::kFlashPageBytes - 1) / halvo::kFlashPageBytes * halvo::kFlashPageBytes;
    // The count is rounded up: 1000 source bytes would give (1000 + 527) / 528 = 2 pages, or 1056
    // bytes. From this call on, a return of 0 no longer means that the flash is unchanged.
    if (!access_.FPGAWriteFlash(onBoard.GetImageData(), written, withBoot)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH update during write");
        owner_.TraceFirmwareLog();
        return 0;
    }
    CFlashUtils readBack(PageFlashLayout());
    for (uint32_t i = 0; i < kFlashPartitions; ++i) {
        const CFlashUtils::Partition part = onBoard.GetPartition(i);
        // The second image gets the table the write used, so that both sides of the compare find
        // the firmware at the same place.
        readBack.SetPartition(i, part.offset, part.size);
    }
    if (!ReadScanner(readBack, described)) return 0;
    if (!FlashCompare(readBack, onBoard, 0)) {
        LOG_LINE(tag, LOG_ERROR, "-FLASH test failed");
        owner_.TraceFirmwareLog();
        return 0;
    }
    LOG_LINE(tag, LOG_MESS, "%s", style_.comparedLine);
    if (style_.doneText && ask && owner_.AutoUpdateSetting() == kAskUser)
        MessageBox(nullptr, style_.doneText, style_.caption, kInformationBox);
    return 1;
}

// The block counts as self-describing when the bytes from the mark offset to its end all equal one
// and the same mark; a mixture of two marks gives 1.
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
    // Held from the idle wait through the reply and the firmware log, so that other users of this
    // mutex cannot put a command in between. On failure the three outputs keep the caller's
    // values.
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

bool CPageFirmwareUpdate::HasResourceTable() const { return owner_.RunningFirmware() > kLastFixedLayoutFirmware; }

// The count lets TakeFlashTable tell a complete table from a partial one. The page number is only
// logged, and the partition is set from address and size.
uint32_t CPageFirmwareUpdate::LoadRomTableDescriptor(CFlashUtils* image) {
    if (!image || !HasResourceTable()) return 0;
    const uint32_t tag = owner_.LogTag();
    LOG_LINE(tag, LOG_MESS, "-ROM Table descriptor");
    uint32_t taken = 0;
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
        ++taken;
    }
    return taken;
}

// The file gets an image of its own, so the carried one stays ready for the next connection. The
// boot program is written along with the firmware.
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
    // Partitions 1, 5, 6 and 14 are left out, so a difference in the checksum or upgrade-test page
    // does not show even with all set.
    static constexpr uint32_t kAll[] = {0, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, kFirmwarePartition};
    static constexpr uint32_t kFirmware[] = {kFirmwarePartition};
    return access_.ComparePartitions(a, b, all ? std::span<const uint32_t>(kAll) : kFirmware);
}

}  // namespace page
