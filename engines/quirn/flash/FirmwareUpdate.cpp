// The scanner's firmware, FPGA and flash: update check, downloads, flash blocks and flash file.
#include "quirn/flash/FirmwareUpdate.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

#include "common/EventLogger.h"
#include "corvanupd/CorvanUpd.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "flash/FirmwareImage.h"
#include "flash/FlashFile.h"
#include "platform/clock.h"
#include "platform/user_prompt.h"
#include "quirn/protocol/DeviceData.h"
#include "quirn/protocol/FlashBlocks.h"
#include "quirn/protocol/FlashRecords.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "settings/RegistryParams.h"
#include "transport/MutexHold.h"
#include "transport/UsbDeviceLinux.h"

namespace {

constexpr uint32_t kBootLoader = 1;
constexpr uint32_t kFirmwareStatusWait = 0x02000811;
constexpr uint32_t kFirmwareFlashParams = 0x02010004;
constexpr int kStatusOnPolls = 200;
constexpr int kStatusOffPolls = 500;
constexpr DWORD kStatusPollMs = 10;
constexpr DWORD kPromPollMs = 250;
constexpr int kPromReadFailures = 11;
// Programming of the largest image takes seconds; a scanner still busy after this is lost.
constexpr uint64_t kProgrammingLimitMs = 120000;
constexpr DWORD kBlockTimeoutMs = 2000;
constexpr DWORD kDownloadTimeoutMs = 30000;
constexpr DWORD kUpdatedNoticeMs = 2000;
constexpr uint32_t kLogLineBytes = 512;
constexpr uint32_t kMaxFirmwareLog = 1 << 20;
constexpr int32_t kTrapFirmware = 16;

// What a firmware download onto firmware below 0x02010004 rewrites in SYSTEM_DATA and DEVICE_DATA.
constexpr uint32_t kSystemParamValue = 0x01900154;
constexpr uint32_t kDeviceParamValue = 178;

const char* const kUpdatingCaption = "Your Scanner's Firmware is being updated...";
const char* const kUpdatingText =
    "DO NOT DISCONNECT OR POWER OFF YOUR SCANNER!\n\n\nYou Will Be Notified When The Update Is Complete.\n\nThis "
    "update should not take more than 30 Seconds...";
const char* const kUpdatedCaption = "Your Scanner's Firmware has been updated.";
const char* const kUpdatedText =
    "You Do Not Have To Do Anything Once\nThe Scanner Has Been Reinitialized - Thank You.\n\nYour Scanner Will "
    "Reinitialize In 15 Seconds...";
const char* const kNotUpdatedCaption = "Your Scanner's Firmware has not been updated.";
const char* const kNotUpdatedText =
    "The update failed: the scanner keeps the firmware it had.\n\nYour Scanner Will Reinitialize In 15 Seconds...";

// The running releases (major, minor, builds from..to) that take the locked firmware download.
struct LockedRelease {
    uint32_t major, minor, from, to;
};
constexpr LockedRelease kLockedReleases[] = {
    {1, 0, 0, 5},   {1, 1, 0, 5},     {1, 2, 0, 5},   {1, 2, 6, 6}, {1, 2, 61, 63}, {1, 2, 7, 12},
    {1, 2, 13, 13}, {1, 2, 131, 131}, {1, 2, 14, 16}, {1, 3, 0, 3}, {2, 0, 0, 4},   {2, 1, 0, 6},
};

bool TakesLockedDownload(uint32_t firmware) {
    const uint32_t major = firmware >> 16 & 0xFF, minor = firmware >> 8 & 0xFF, build = firmware & 0xFF;
    for (const LockedRelease& r : kLockedReleases)
        if (r.major == major && r.minor == minor && build >= r.from && build <= r.to) return true;
    return false;
}

void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

bool WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

CFirmwareUpdate::CFirmwareUpdate(ScannerCommands& commands, const RegistryParams* params)
    : commands_(commands), params_(params) {}

void CFirmwareUpdate::ClearFlags() {
    for (auto& flag : flags_) flag = false;
}

const char* CFirmwareUpdate::RefuseImage(const uint8_t* image, uint32_t size, Content content, uint32_t version) {
    flash::FirmwareImageInfo info;
    const flash::FirmwareImageCheck check = flash::CheckFirmwareImage(image, size, info);
    if (check != flash::FirmwareImageCheck::kGood) return flash::FirmwareImageCheckText(check);
    if (info.family != kQuirnDeviceType) return "an image of another scanner family";
    if (content == Content::Firmware) {
        if (!(info.contents & flash::kImageHasFirmware)) return "no firmware in the image";
        if (version && info.firmwareVersion != version) return "the image holds another firmware version";
    } else {
        if (!(info.contents & flash::kImageHasFpga)) return "no FPGA bitstream in the image";
        if (version && info.fpgaVersion != version) return "the image holds another FPGA version";
    }
    return nullptr;
}

void CFirmwareUpdate::ShowNotice(const char* caption, const char* text) {
    noticeShown_ = true;
    platform::ShowNotice(this, caption, text);
}

void CFirmwareUpdate::CloseNotice() {
    if (noticeShown_.exchange(false)) platform::CloseNotice(this);
}

bool CFirmwareUpdate::AlreadyTried(const Package& offered, const UpgradeQuery& query) {
    const uint32_t serial = commands_.LogSerial();
    std::lock_guard<std::mutex> lock(packageMutex_);
    if (offered == failed_) {
        LOG_LINE(serial, LOG_ERROR, "-CheckForUpgrades: the update to %08X (FPGA %04X) failed before: not tried again",
                 offered.firmware, offered.fpga);
        return true;
    }
    // Offered again after it was written: the scanner did not take it.
    if (offered == attempted_) {
        LOG_LINE(serial, LOG_ERROR,
                 "-CheckForUpgrades: the scanner still runs %08X (FPGA %04X) after the update to %08X (FPGA %04X): "
                 "not tried again",
                 commands_.FirmwareVersion(), query.fpgaVersion, offered.firmware, offered.fpga);
        failed_ = offered;
        return true;
    }
    attempted_ = offered;
    return false;
}

void CFirmwareUpdate::ReportFailedUpdate(const Package& offered) {
    {
        std::lock_guard<std::mutex> lock(packageMutex_);
        failed_ = offered;
    }
    char text[128];
    std::snprintf(text, sizeof text, "Firmware update to %08X failed: the scanner keeps firmware %08X",
                  offered.firmware, commands_.FirmwareVersion());
    LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-CheckForUpgrades: %s", text);
    commands_.SendDeviceErrorTrap(kTrapFirmware, text);
}

int CFirmwareUpdate::CheckForUpgrades(const UpgradeQuery& query, GetUpdatePackageFn getPackage) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-CheckForUpgrades()");
    ClearFlags();
    const uint32_t version = commands_.FirmwareVersion();
    uint8_t* image = nullptr;
    uint32_t imageSize = 0;
    void* entries = nullptr;
    uint32_t entryCount = 0;
    Package offered;
    int result = 0;
    if (version >> 24 == kBootLoader) {
        flags_[kBootLoaderFlag] = true;
        LOG_LINE(serial, LOG_ERROR, "-CheckForUpgrades: Bootloader is running (Ver. 0x%08X)", version);
    } else {
        LOG_LINE(serial, LOG_MESS, "-CheckForUpgrades: Firmware is running correctly (Ver. 0x%08X)", version);
        std::memset(working_.GetImageData(), 0, kFlashBytes);
        uint32_t length = kFlashBytes;
        if (!ReadJuniorFlash(working_.GetImageData(), &length)) {
            LOG_LINE(serial, LOG_ERROR, "-CheckForUpgrades: FLASH read failed");
            LOG_LINE(serial, LOG_RETURN, "-CheckForUpgrades: Ret %u", 0u);
            return 0;
        }
        if (!getPackage) {
            LOG_LINE(serial, LOG_WARN, "-CheckForUpgrades: CorvanUpd.dll not loaded");
            return 0;
        }
        std::memset(textArea_, 0, sizeof textArea_);
        UpdatePackageContext context{};
        context.flashCopy = working_.GetImageData();
        context.flashCopySize = kFlashBytes;
        context.textArea = textArea_;
        context.textAreaSize = sizeof textArea_;
        context.imageSetVariant = query.imageSetVariant;
        context.frontCisType = query.frontCisType;
        context.rearCisType = query.rearCisType;
        if (!getPackage(kQuirnDeviceType, query.boardText.c_str(), query.versionText.c_str(), query.fpgaVersion,
                        &offered.firmware, &offered.fpga, &image, &imageSize, &entries, &entryCount, &context,
                        sizeof context)) {
            LOG_LINE(serial, LOG_MESS, "-CheckForUpgrades: NO FW/FPGA update available");
        } else {
            LOG_LINE(serial, LOG_MESS, "-CheckForUpgrades: Returned FW/FPGA buffer 0x%08lx (size %u)", Hex(image),
                     imageSize);
            const bool firmware = offered.firmware != 0 && offered.firmware != version;
            const bool fpga = offered.fpga != 0 && offered.fpga != query.fpgaVersion;
            const bool params = entries && entryCount != 0;
            if ((firmware || fpga || params) && !AlreadyTried(offered, query)) {
                flags_[kFirmwareFlag] = firmware;
                flags_[kFpgaFlag] = fpga;
                flags_[kFlashFlag] = params;
                if (firmware)
                    LOG_LINE(serial, LOG_MESS,
                             "-CheckForUpgrades: Firmware will be updated from ver. %08X to ver. %08X", version,
                             offered.firmware);
                if (fpga)
                    LOG_LINE(serial, LOG_MESS, "-CheckForUpgrades: FPGA will be updated from ver. %04X to ver. %04X",
                             query.fpgaVersion, offered.fpga);
                if (params)
                    LOG_LINE(serial, LOG_MESS, "-CheckForUpgrades: Flash Memory will be updated -> %u value(s)",
                             entryCount);
            }
        }
    }

    if (IsSet(kFirmwareFlag) || IsSet(kFpgaFlag) || IsSet(kFlashFlag)) {
        // The image is checked whole before anything is written: a package that fails its check
        // changes nothing on the scanner.
        const char* refused = nullptr;
        if (IsSet(kFirmwareFlag)) refused = RefuseImage(image, imageSize, Content::Firmware, offered.firmware);
        if (!refused && IsSet(kFpgaFlag)) refused = RefuseImage(image, imageSize, Content::Fpga, offered.fpga);
        if (refused) {
            LOG_LINE(serial, LOG_ERROR, "-CheckForUpgrades: the package image is refused (%s): nothing is written",
                     refused);
            ReportFailedUpdate(offered);
            ClearFlags();
        }
    }
    if (IsSet(kFirmwareFlag) || IsSet(kFpgaFlag) || IsSet(kFlashFlag)) {
        if (params_ && params_->UpdateMessageLevel.load() != 0) ShowNotice(kUpdatingCaption, kUpdatingText);
        bool updated = true;
        if (IsSet(kFirmwareFlag)) updated = ApplyFirmwareUpdate(image, imageSize) != 0;
        if (updated && IsSet(kFpgaFlag)) updated = ApplyFpgaUpdate(image, imageSize) != 0;
        if (updated && IsSet(kFlashFlag))
            updated = ApplyFlashMemoryUpdate(static_cast<const FlashParamEntry*>(entries), entryCount) != 0;
        if (!updated) ReportFailedUpdate(offered);
        result = updated ? 1 : 0;
        if (noticeShown_) {
            ShowNotice(updated ? kUpdatedCaption : kNotUpdatedCaption, updated ? kUpdatedText : kNotUpdatedText);
            commands_.PauseUnlessShutDown(kUpdatedNoticeMs);
        }
    }
    if (IsSet(kBootLoaderFlag)) result = 1;
    const bool reboot = IsSet(kFirmwareFlag) || IsSet(kFpgaFlag) || IsSet(kFlashFlag) || IsSet(kBootLoaderFlag);
    ClearFlags();
    if (reboot) {
        LOG_LINE(serial, LOG_MESS, "-CheckForUpgrades: Reboot the board");
        RebootBoard();
        result = 1;
    }
    LOG_LINE(serial, LOG_RETURN, "-CheckForUpgrades: Ret %u", static_cast<unsigned>(result));
    return result;
}

int CFirmwareUpdate::ApplyFirmwareUpdate(const uint8_t* image, uint32_t size) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-ApplyFirmwareUpdate(0x%08lx,0x%x)", Hex(image), size);
    const uint32_t running = commands_.FirmwareVersion();
    if (!IsSet(kFirmwareFlag)) {
        LOG_LINE(serial, LOG_MESS, "-The firmware is up to date (FW ver. 0x%08x)", running);
        return 1;
    }
    TraceFwLogInfo();
    const int written = TakesLockedDownload(running) ? WriteFirmware(image, size) : WriteFirmwareUnlocked(image, size);
    if (!written) {
        LOG_LINE(serial, LOG_ERROR, "-FW upgrade failed");
        LOG_LINE(serial, LOG_RETURN, "-ApplyFirmwareUpdate: Ret %u", 0u);
        return 0;
    }
    LOG_LINE(serial, LOG_MESS, "-FW update successful!");
    std::vector<uint8_t> system(quirn::kFlashBlocks[quirn::kSystemData].size);
    std::vector<uint8_t> device(quirn::kFlashBlocks[quirn::kDeviceData].size);
    if (ReadNewDataFromFlash(system.data(), quirn::kSystemData) &&
        ReadNewDataFromFlash(device.data(), quirn::kDeviceData)) {
        if (running < kFirmwareFlashParams) {
            LOG_LINE(serial, LOG_MESS, "-FW FLASH params update for FW < 0x%08x", kFirmwareFlashParams);
            Put32(system.data() + quirn::system_data::kOldFirmwareParam, kSystemParamValue);
            Put32(device.data() + quirn::device_data::kOldFirmwareParam, kDeviceParamValue);
            if (!WriteNewDataToFlash(system.data(), quirn::kSystemData) ||
                !WriteNewDataToFlash(device.data(), quirn::kDeviceData))
                LOG_LINE(serial, LOG_ERROR, "-FW FLASH params update failed");
        } else {
            LOG_LINE(serial, LOG_MESS, "-FW FLASH params update not required");
        }
    }
    LOG_LINE(serial, LOG_RETURN, "-ApplyFirmwareUpdate: Ret %u", 1u);
    return 1;
}

int CFirmwareUpdate::ApplyFpgaUpdate(const uint8_t* image, uint32_t size) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-ApplyFpgaUpdate(0x%08lx,0x%x)", Hex(image), size);
    if (!IsSet(kFpgaFlag)) {
        LOG_LINE(serial, LOG_MESS, "-The FPGA is up to date");
        return 1;
    }
    TraceFwLogInfo();
    const int written = WriteFpga(image, size);
    if (written) LOG_LINE(serial, LOG_MESS, "-FPGA update successful!");
    else LOG_LINE(serial, LOG_ERROR, "-FPGA test failed");
    LOG_LINE(serial, LOG_RETURN, "-ApplyFpgaUpdate: Ret %u", static_cast<unsigned>(written));
    return written;
}

int CFirmwareUpdate::ApplyFlashMemoryUpdate(const FlashParamEntry* entries, uint32_t count) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-ApplyFlashMemoryUpdate(0x%08lx,0x%x)", Hex(entries), count);
    if (!IsSet(kFlashFlag) || !entries || count == 0) {
        LOG_LINE(serial, LOG_MESS, "-ApplyFlashMemoryUpdate: Flash Memory is already up to date");
        return 1;
    }
    // Every entry must name a word of its block before any block is read or written.
    for (uint32_t i = 0; i < count; ++i) {
        const FlashParamEntry& e = entries[i];
        if (e.area == quirn::kImgCompData) continue;
        if (e.area >= quirn::kFlashBlockKinds || (e.index + 1u) * 4u > quirn::kFlashBlocks[e.area].size) {
            LOG_LINE(serial, LOG_ERROR, "-ApplyFlashMemoryUpdate: entry %u (block %u, word %u) lies outside its block",
                     i, e.area, e.index);
            LOG_LINE(serial, LOG_RETURN, "-ApplyFlashMemoryUpdate: Ret %u", 0u);
            return 0;
        }
    }
    constexpr uint32_t kWritable = quirn::kImgCompData;  // kinds 0 to 3
    std::vector<uint8_t> blocks[kWritable];
    for (uint32_t i = 0; i < count; ++i) {
        const FlashParamEntry& e = entries[i];
        const char* name = quirn::kFlashBlocks[e.area].name;
        if (e.area == quirn::kImgCompData) {
            LOG_LINE(serial, LOG_WARN, "-ReadNewDataFromFlash(%s) not implemented", name);
            continue;
        }
        std::vector<uint8_t>& block = blocks[e.area];
        if (block.empty()) {
            block.assign(quirn::kFlashBlocks[e.area].size, 0);
            if (!ReadNewDataFromFlash(block.data(), e.area)) {
                LOG_LINE(serial, LOG_ERROR, "-ReadNewDataFromFlash(%s) failed", name);
                LOG_LINE(serial, LOG_RETURN, "-ApplyFlashMemoryUpdate: Ret %u", 0u);
                return 0;
            }
            LOG_LINE(serial, LOG_MESS, "-ReadNewDataFromFlash(%s) successful", name);
        }
        Put32(block.data() + 4u * e.index, e.value);
    }
    bool written = true;
    for (uint32_t kind = 0; kind < kWritable; ++kind) {
        if (blocks[kind].empty()) continue;
        const bool ok = WriteNewDataToFlash(blocks[kind].data(), kind) != 0;
        LOG_LINE(serial, ok ? LOG_MESS : LOG_ERROR, "-WriteNewDataToFlash(%s) %s", quirn::kFlashBlocks[kind].name,
                 ok ? "successful" : "failed");
        written = written && ok;
    }
    if (written) LOG_LINE(serial, LOG_MESS, "-ApplyFlashMemoryUpdate: Flash Memory is updated successfully");
    LOG_LINE(serial, LOG_RETURN, "-ApplyFlashMemoryUpdate: Ret %u", written ? 1u : 0u);
    return written ? 1 : 0;
}

int CFirmwareUpdate::Download(uint8_t request, const uint8_t* data, uint32_t size, bool holdThroughWait) {
    const uint32_t serial = commands_.LogSerial();
    // The scanner counts whole blocks: a part block would be lost, so none is sent.
    if (!data || size == 0 || size % kDownloadBlockBytes != 0 || size / kDownloadBlockBytes > 0xFFFF) {
        LOG_LINE(serial, LOG_ERROR, "-Download %u: %u bytes are not whole blocks of %u", request, size,
                 kDownloadBlockBytes);
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    // Held through the wait, no other command comes between the download and its programming.
    std::unique_lock<platform::RecursiveMutex> command(commands_.CommandMutex(), std::defer_lock);
    if (holdThroughWait) command.lock();
    if (!commands_.RequestBulkWrite(request, 0, size / kDownloadBlockBytes, nullptr, 0, kBulkOutPipe, data, size,
                                    kDownloadTimeoutMs))
        return 0;
    return FlashWaitForProgrammingEnd();
}

int CFirmwareUpdate::WriteChecked(uint8_t request, const uint8_t* data, uint32_t size, Content content) {
    if (const char* refused = data && size ? RefuseImage(data, size, content, 0) : "no image") {
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-Download %u refused: %s", request, refused);
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return Download(request, data, size, false);
}

int CFirmwareUpdate::WriteFpga(const uint8_t* data, uint32_t size) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-WriteFpga(0x%08lx,%u)", Hex(data), size);
    return WriteChecked(quirn::kWriteFpga, data, size, Content::Fpga);
}

int CFirmwareUpdate::WriteFirmware(const uint8_t* data, uint32_t size) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-WriteFirmware(0x%08lx,%u)", Hex(data), size);
    return WriteChecked(quirn::kWriteFirmware, data, size, Content::Firmware);
}

int CFirmwareUpdate::WriteFirmwareUnlocked(const uint8_t* data, uint32_t size) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-WriteFirmwareUnlocked(0x%08lx,%u)", Hex(data), size);
    return WriteChecked(quirn::kWriteFirmwareUnlocked, data, size, Content::Firmware);
}

int CFirmwareUpdate::SendFlashJunior(uint8_t request, const uint8_t* data, uint32_t size) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL,
             request == quirn::kWriteFlash ? "-SendFlashJunior(0x%08lx,%u)" : "-SendFlashJuniorUnlocked(0x%08lx,%u)",
             Hex(data), size);
    if (size > kFlashBytes) {
        LOG_LINE(serial, LOG_ERROR, "-SendFlashJunior: %u bytes do not fit the flash (%u)", size, kFlashBytes);
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return Download(request, data, size, true);
}

int CFirmwareUpdate::WriteFlash(const uint8_t* data, uint32_t size) {
    return SendFlashJunior(quirn::kWriteFlash, data, size);
}

int CFirmwareUpdate::WriteFlashUnlocked(const uint8_t* data, uint32_t size) {
    return SendFlashJunior(quirn::kWriteFlashUnlocked, data, size);
}

int CFirmwareUpdate::GetPromStatus(uint8_t* status) {
    if (!status) return 0;
    return commands_.VendorCommand(false, quirn::kPromStatus, 0, 0, status, 1) ? 1 : 0;
}

int CFirmwareUpdate::FlashWaitForProgrammingEnd() {
    const uint32_t serial = commands_.LogSerial();
    const uint64_t start = platform::NowMs();
    int failedReads = 0;
    for (;;) {
        if (!commands_.PauseUnlessShutDown(kPromPollMs)) {
            LOG_LINE(serial, LOG_ERROR, "-FlashWaitForProgrammingEnd stopped by the shut-down");
            return 0;
        }
        uint8_t status = 0;
        if (!GetPromStatus(&status)) {
            if (++failedReads >= kPromReadFailures) {
                LOG_LINE(serial, LOG_ERROR, "-FlashWaitForProgrammingEnd failed to get prom status");
                return 0;
            }
            continue;
        }
        failedReads = 0;
        switch (status) {
            case 2: LOG_LINE(serial, LOG_MESS, "-FlashWaitForProgrammingEnd successful (%u)", status); return 1;
            case 3:
            case 4:
            case 5: break;
            case 1: LOG_LINE(serial, LOG_ERROR, "-FlashWaitForProgrammingEnd flash programming failed !!!"); return 0;
            default:
                LOG_LINE(serial, LOG_ERROR, "-FlashWaitForProgrammingEnd Invalid PROM Status (%u)", status);
                return 0;
        }
        if (platform::NowMs() - start > kProgrammingLimitMs) {
            LOG_LINE(serial, LOG_ERROR, "-FlashWaitForProgrammingEnd still programming after %u ms",
                     static_cast<unsigned>(kProgrammingLimitMs));
            return 0;
        }
    }
}

int CFirmwareUpdate::ReadNewDataFromFlash(void* block, uint32_t kind) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-ReadNewDataFromFlash(0x%08lx,%u)", Hex(block), kind);
    if (!block || kind >= quirn::kFlashBlockKinds) return 0;
    const quirn::FlashBlockRow& row = quirn::kFlashBlocks[kind];
    return commands_.RequestBulkRead(row.readRequest, 0, 0, block, row.size, kBlockTimeoutMs) ? 1 : 0;
}

bool CFirmwareUpdate::ReadFlashBlock(uint32_t kind, std::vector<uint8_t>& block) {
    if (kind >= quirn::kFlashBlockKinds) return false;
    block.assign(quirn::kFlashBlocks[kind].size, 0);
    return ReadNewDataFromFlash(block.data(), kind) != 0;
}

int CFirmwareUpdate::WaitForWriteDone(bool on, int polls) {
    int attempt = 0;
    while (attempt < polls) {
        ++attempt;
        if (!commands_.PauseUnlessShutDown(kStatusPollMs)) break;
        uint32_t word = 0;
        if (commands_.ReadSorterStatus(__LINE__, &word) && ((word & quirn::kStatusFlashWriteDone) != 0) == on)
            return attempt;
    }
    return -attempt;
}

int CFirmwareUpdate::WriteNewDataToFlash(const void* block, uint32_t kind) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-WriteNewDataToFlash(0x%08lx,%u)", Hex(block), kind);
    if (!block || kind >= quirn::kFlashBlockKinds) return 0;
    const quirn::FlashBlockRow& row = quirn::kFlashBlocks[kind];
    if (!commands_.RequestBulkWrite(row.writeRequest, 0, 0, nullptr, 0, kBulkOutPipe, block, row.size, kBlockTimeoutMs))
        return 0;
    if (!row.statusWaitAfterWrite || commands_.FirmwareVersion() <= kFirmwareStatusWait) return 1;
    // The scanner shows the bit while it stores the block; the waits never fail the write.
    const uint32_t bit = quirn::kStatusFlashWriteDone;
    LOG_LINE(serial, LOG_MESS, "-WriteNewDataToFlash: Start of wait for status ON %08x", bit);
    const int on = WaitForWriteDone(true, kStatusOnPolls);
    LOG_LINE(serial, LOG_MESS, "-WriteNewDataToFlash: End of wait for Status ON %08x (Attmpts %u,%u)", bit,
             static_cast<unsigned>(on < 0 ? -on : on), kStatusOnPolls);
    if (on > 0) {
        LOG_LINE(serial, LOG_MESS, "-WriteNewDataToFlash: Start of wait for status OFF %08x", bit);
        const int off = WaitForWriteDone(false, kStatusOffPolls);
        LOG_LINE(serial, LOG_MESS, "-WriteNewDataToFlash: End of wait for status OFF %08x (Attmpts %u,%u)", bit,
                 static_cast<unsigned>(off < 0 ? -off : off), kStatusOffPolls);
    }
    return 1;
}

int CFirmwareUpdate::ReadJuniorFlash(uint8_t* buffer, uint32_t* length) {
    const uint32_t serial = commands_.LogSerial();
    if (!buffer || !length) return 0;
    if (*length != kFlashBytes) {
        LOG_LINE(serial, LOG_WARN, "-ReadJuniorFlash: error in length (%u!=%u)", *length, kFlashBytes);
        return 0;
    }
    if (!commands_.RequestBulkRead(quirn::kReadFlashMemory, 0, 0, buffer, kFlashBytes, kDownloadTimeoutMs)) return 0;
    if (params_ && params_->SaveFlash.load()) {
        static std::atomic<int> reads{0};
        char name[32];
        std::snprintf(name, sizeof name, "QE_FLASH_READ_%04d.bin", ++reads);
        if (!WriteFile(name, buffer, kFlashBytes)) LOG_LINE(serial, LOG_WARN, "-ReadJuniorFlash: %s not written", name);
    }
    return 1;
}

int CFirmwareUpdate::FlashUpdateFromFile(const char* path) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-FlashUpdateFromFile(0x%08lx)", Hex(path));
    int result = 0;
    if (!path || !fileImage_.LoadImageFromFile(path)) {
        LOG_LINE(serial, LOG_ERROR, "-Flash file \"%s\" loading failed", path ? path : "");
    } else {
        result = FlashUpdate(fileImage_, true);
    }
    if (result) {
        LOG_LINE(serial, LOG_MESS, "-Flash update successfully!");
        if (params_ && params_->ResetBoardAfterFpgaUpdate.load()) RebootBoard();
    } else {
        LOG_LINE(serial, LOG_ERROR, "-FPGA update failed");
    }
    return result;
}

int CFirmwareUpdate::FlashUpdate(const CFlashUtils& image, bool withBootPartition) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-FlashUpdate(0x%08lx,%d,%d)", Hex(&image), withBootPartition ? 1 : 0, 0);
    // The whole file is checked before anything is read from or written to the scanner.
    const std::string refused = flash::RefuseFlashFile(image.GetImageData(), image.GetImageSize());
    if (!refused.empty()) {
        LOG_LINE(serial, LOG_ERROR, "-FlashUpdate: the flash file is refused (%s): nothing is written",
                 refused.c_str());
        return 0;
    }
    std::memset(working_.GetImageData(), 0, kFlashBytes);
    uint32_t length = kFlashBytes;
    if (!ReadJuniorFlash(working_.GetImageData(), &length)) {
        LOG_LINE(serial, LOG_ERROR, "-FLASH read failed");
        return 0;
    }
    const uint8_t* source = image.GetImageData();
    if ((withBootPartition && !working_.CopyPartition(CFlashUtils::kBootPartition, source,
                                                      image.GetPartition(CFlashUtils::kBootPartition).size)) ||
        !working_.CopyPartition(CFlashUtils::kFirmwarePartition, source,
                                image.GetPartition(CFlashUtils::kFirmwarePartition).size)) {
        LOG_LINE(serial, LOG_ERROR, "-FlashUpdate: the partitions of the image do not fit the flash");
        return 0;
    }
    // The checksum page and the upgrade-test page go with the partitions they vouch for: the
    // scanner starts only the boot loader and firmware whose CRCs its checksum page holds.
    flash::SealFlashFile(working_.GetImageData(), kFlashBytes,
                         flash::ChecksumWord(source, flash::kChecksumFirmwareLengthAt));
    // The flash is written back whole, as it was read with the image's partitions in it.
    if (!WriteFlash(working_.GetImageData(), kFlashBytes)) {
        LOG_LINE(serial, LOG_ERROR, "-FLASH update during write");
        return 0;
    }
    std::unique_ptr<CFlashUtils> readBack(new (std::nothrow) CFlashUtils);
    if (!readBack) {
        LOG_LINE(serial, LOG_ERROR, "-FLASH update failed (Memory allocation error: %u)", 0u);
        return 0;
    }
    length = kFlashBytes;
    if (!ReadJuniorFlash(readBack->GetImageData(), &length)) return 0;
    const int same = FlashCompare(*readBack, working_);
    LOG_LINE(serial, same ? LOG_MESS : LOG_ERROR, same ? "-FLASH update successfull!" : "-FLASH test failed");
    return same;
}

int CFirmwareUpdate::FlashCompare(const CFlashUtils& readBack, const CFlashUtils& expected) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-FlashCompare(0x%08lx,0x%08lx,%d)", Hex(&readBack), Hex(&expected), 0);
    const CFlashUtils::Partition partition = expected.GetPartition(CFlashUtils::kFirmwarePartition);
    // Within the flash: what lies beyond it is never read back.
    const uint32_t size =
        partition.offset >= kFlashBytes ? 0 : std::min(partition.size, kFlashBytes - partition.offset);
    const uint8_t* read = readBack.GetImageData() + partition.offset;
    const uint8_t* wanted = expected.GetImageData() + partition.offset;
    for (uint32_t i = 0; i < size; ++i) {
        if (read[i] == wanted[i]) continue;
        if (params_ && params_->SaveFlash.load()) {
            char name[32];
            std::snprintf(name, sizeof name, "PartitionUpdate%02u.bin", CFlashUtils::kFirmwarePartition);
            WriteFile(name, wanted, size);
            std::snprintf(name, sizeof name, "PartitionOnBoard%02u.bin", CFlashUtils::kFirmwarePartition);
            WriteFile(name, read, size);
        }
        LOG_LINE(serial, LOG_ERROR, "-FLASH compare failed: %d", read[i] < wanted[i] ? -1 : 1);
        return 0;
    }
    LOG_LINE(serial, LOG_MESS, "-FLASH compare successfull!");
    return 1;
}

int CFirmwareUpdate::RebootBoard() {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-RebootBoard");
    const int result = commands_.VendorCommand(true, quirn::kRebootBoard, 0, 0, nullptr, 0, "ResetBoard") ? 1 : 0;
    LOG_LINE(serial, LOG_RETURN, "-RebootBoard end (Ret %u, Attempts %u)", static_cast<unsigned>(result), 0u);
    return result;
}

int CFirmwareUpdate::TraceFwLogInfo() {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-TraceFwLogInfo()");
    uint32_t size = 0;
    std::vector<char> log;
    bool ok;
    {
        MutexHold command(commands_.CommandMutex());
        MutexHold bulk(commands_.BulkDataMutex());
        ok = commands_.VendorRequest(false, quirn::kFirmwareLog, 0, 0, &size, 4);
        if (ok) LOG_LINE(serial, LOG_MESS, "-DBG Size %u", size);
        // A size beyond any log the scanner keeps is not believed.
        if (ok && size > kMaxFirmwareLog) ok = false;
        if (ok && size > 0) {
            log.assign(size + 1, '\0');
            DWORD got = 0;
            ok = commands_.ReadBulkInto(log.data(), size, size, kBlockTimeoutMs, &got) && got == size;
        }
    }
    if (!ok) {
        commands_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    for (uint32_t line = 0; line < size / kLogLineBytes; ++line) {
        char text[kLogLineBytes + 1];
        std::memcpy(text, log.data() + line * kLogLineBytes, kLogLineBytes);
        text[kLogLineBytes] = '\0';
        LOG_LINE(serial, LOG_MESS, "-DBG Ln%6d: %s", static_cast<int>(line), text);
    }
    return 1;
}

int CFirmwareUpdate::RestoreFactoryDeviceData() {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-RestoreFactoryDeviceData()");
    const bool ok =
        commands_.VendorCommand(true, quirn::kRestoreFactoryData, 0, 0, nullptr, 0, "RestoreFactoryDeviceData()");
    return ok ? 1 : 0;
}

int CFirmwareUpdate::GetBatteryStatus(uint8_t* first, uint8_t* second, uint16_t* value) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-GetBatteryStatus(0x%08lx,0x%08lx,0x%08lx)", Hex(first), Hex(second),
             Hex(value));
    if (!first || !second || !value) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    uint8_t reply[4] = {};
    if (!commands_.VendorCommand(false, quirn::kBatteryStatus, 0, 0, reply, sizeof reply)) return 0;
    *first = reply[0];
    *second = reply[1];
    *value = static_cast<uint16_t>(reply[2] | reply[3] << 8);
    return 1;
}

int CFirmwareUpdate::FPGACheck(uint8_t* status) {
    char text[48];
    std::snprintf(text, sizeof text, "FPGACheck(0x%08lX)", Hex(status));
    if (!status) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return commands_.VendorCommand(false, quirn::kFpgaRegister, quirn::kFpgaStatusRegister, 0, status, 1, text) ? 1 : 0;
}

int CFirmwareUpdate::FPGASendProgramming(const void* data, uint32_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "FPGASendProgramming(0x%08lX,%u)", Hex(data), size);
    // The programming data are one control transfer's data stage, whose length is 16 bits.
    if (!data || size == 0 || size > 0xFFFF) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return commands_.VendorCommand(true, quirn::kFpgaProgramming, 0, 0, const_cast<void*>(data), size, text) ? 1 : 0;
}

int CFirmwareUpdate::FPGASendFlashCommand(uint32_t command, uint32_t value, uint32_t extra) {
    char text[64];
    std::snprintf(text, sizeof text, "FPGASendFlashCommand(%u,%u,%u)", command, value, extra);
    bool sent = false;
    switch (command) {
        case quirn::kFpgaFlashFirst:
            sent = commands_.VendorCommand(true, quirn::kFpgaFlashFirst, 0, 0, nullptr, 0, text);
            break;
        case quirn::kFpgaFlashSecond:
            sent = commands_.VendorCommand(true, quirn::kFpgaFlashSecond, 0, 0, nullptr, 0, text);
            break;
        case quirn::kFpgaFlashValue:
            // wValue is 16 bits: a larger value would reach the scanner cut short.
            if (value > 0xFFFF) {
                commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
                return 0;
            }
            sent = commands_.VendorCommand(true, quirn::kFpgaFlashValue, value, 0, nullptr, 0, text);
            break;
        case quirn::kFpgaFlashSector:
            sent = commands_.VendorCommand(true, quirn::kFpgaFlashSector, quirn::kFpgaSectorValue, 0, nullptr, 0, text);
            break;
        default: return 0;  // 23 among them: the scanner has no such flash command
    }
    return sent ? 1 : 0;
}

int CFirmwareUpdate::FPGAWriteRegister(uint16_t reg, uint8_t value) {
    return commands_.VendorCommand(true, quirn::kFpgaRegister, reg, 0, &value, 1, "") ? 1 : 0;
}

int CFirmwareUpdate::CheckForFlashUpgrade() {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-CheckForFlashUpgrade()");
    // The update check clears its flags when it ends, so the firmware kind tells too.
    if (IsSet(kBootLoaderFlag) || commands_.FirmwareVersion() >> 24 == kBootLoader) {
        TraceFwLogInfo();
        LOG_LINE(serial, LOG_ERROR, "-Flash upgrade failed");
        return 0;
    }
    LOG_LINE(serial, LOG_MESS, "-Firmware running is not the boot loader");
    return 1;
}
