// The scanner's firmware, FPGA and flash memory as a part of the device: the update check at
// connection with the package library and its three steps (firmware, FPGA, flash parameters),
// the downloads with their programming-status waits, the flash data blocks, the whole-flash
// read, the update of the flash from an image file with its read-back compare, the reboot, the
// scanner's own log, the factory-data restore and the battery status. Every exchange goes
// through the device's ScannerCommands under its command mutex; a failed exchange sets device
// error 2, a refused argument device error 37.
//
// Images and flash files are checked whole (size, CRCs, family, versions, partition map) before
// anything of them is written, and a package that failed once on a scanner is not tried again
// on it: a scanner whose update fails keeps its firmware, is rebooted once and starts with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/ScannerCommands.h"
#include "flash/FlashUtils.h"

struct RegistryParams;
struct FlashParamEntry;

// What the package library is asked with, as read of the scanner at connection.
struct UpgradeQuery {
    uint32_t fpgaVersion = 0;
    std::string versionText;  // the firmware version text, "Rel. 02.01.02 (2) : ..."
    std::string boardText;    // the board's serial-number text
    uint8_t imageSetVariant = 0;
    uint32_t frontCisType = 0;
    uint32_t rearCisType = 0;
};

// GetUpdatePackage of the package library: type, device text, version text, FPGA version, new
// firmware out, new FPGA out, image out, image size out, parameter entries out, entry count out,
// context, context size.
using GetUpdatePackageFn = int (*)(uint32_t, const char*, const char*, uint32_t, uint32_t*, uint32_t*, uint8_t**,
                                   uint32_t*, void**, uint32_t*, void*, uint32_t);

class CFirmwareUpdate {
public:
    // The flash the scanner holds, as its whole-flash read and its flash download move it.
    static constexpr uint32_t kFlashBytes = CFlashUtils::kFlashReadSize;
    static constexpr uint32_t kDownloadBlockBytes = 512;
    // The package library's device type of the Quirn scanners.
    static constexpr uint32_t kQuirnDeviceType = 6;

    CFirmwareUpdate(ScannerCommands& commands, const RegistryParams* params);
    CFirmwareUpdate(const CFirmwareUpdate&) = delete;
    CFirmwareUpdate& operator=(const CFirmwareUpdate&) = delete;

    // The automatic update at connection: 1 when the board was told to reboot (or its boot
    // loader runs), so that the connection is made again; 0 otherwise. Without `getPackage`
    // (the library is not loaded) nothing is updated.
    int CheckForUpgrades(const UpgradeQuery& query, GetUpdatePackageFn getPackage);
    int ApplyFirmwareUpdate(const uint8_t* image, uint32_t size);
    int ApplyFpgaUpdate(const uint8_t* image, uint32_t size);
    int ApplyFlashMemoryUpdate(const FlashParamEntry* entries, uint32_t count);
    // The notice of an automatic update goes when the scanner disconnects.
    void CloseNotice();

    // Downloads of whole 512-byte blocks, each followed by the programming-status wait. The
    // firmware and FPGA downloads take only a good package image that holds what they write.
    int WriteFpga(const uint8_t* data, uint32_t size);
    int WriteFirmware(const uint8_t* data, uint32_t size);
    int WriteFirmwareUnlocked(const uint8_t* data, uint32_t size);
    // At most the flash; the command mutex is held through the status wait.
    int WriteFlash(const uint8_t* data, uint32_t size);
    int WriteFlashUnlocked(const uint8_t* data, uint32_t size);
    // Polls the programming status every 250 ms until the scanner reports it done (1) or failed,
    // 11 failed reads in a row, or two minutes (0).
    int FlashWaitForProgrammingEnd();
    int GetPromStatus(uint8_t* status);

    // One whole block of kind 0 to 4 (quirn/protocol/FlashBlocks.h) into or from `block`,
    // which holds its size.
    int ReadNewDataFromFlash(void* block, uint32_t kind);
    int WriteNewDataToFlash(const void* block, uint32_t kind);
    // One whole block of `kind` into `block`, sized to it; false for a kind out of range.
    bool ReadFlashBlock(uint32_t kind, std::vector<uint8_t>& block);
    // The whole flash into `buffer`; `*length` must be kFlashBytes.
    int ReadJuniorFlash(uint8_t* buffer, uint32_t* length);

    // The flash from an image file: its boot and firmware partitions replace those of the flash,
    // which is written back whole with the checksum page for them, and its firmware partition
    // is read back and compared. A file that fails its check (flash/FlashFile.h) is refused
    // before any exchange.
    int FlashUpdateFromFile(const char* path);
    int FlashUpdate(const CFlashUtils& image, bool withBootPartition);
    // Partition 13 of the two images over the expected image's size of it.
    int FlashCompare(const CFlashUtils& readBack, const CFlashUtils& expected);

    int RebootBoard();
    int TraceFwLogInfo();
    int RestoreFactoryDeviceData();
    int GetBatteryStatus(uint8_t* first, uint8_t* second, uint16_t* value);

    // The FPGA: its status register's byte, programming data (the data stage of one request,
    // at most 0xFFFF bytes), the flash commands 21, 22, 24 (with `value`) and 25 (`extra` is
    // only logged; 23 sends nothing and fails), and a register's byte written.
    int FPGACheck(uint8_t* status);
    int FPGASendProgramming(const void* data, uint32_t size);
    int FPGASendFlashCommand(uint32_t command, uint32_t value, uint32_t extra);
    int FPGAWriteRegister(uint16_t reg, uint8_t value);
    // 1 unless the boot loader runs (its firmware kind, whether or not the update check saw it).
    int CheckForFlashUpgrade();

private:
    enum Flag { kFirmwareFlag, kFpgaFlag, kFlashFlag, kBootLoaderFlag, kFlags };
    // A firmware package (firmware and FPGA versions) the library offered.
    struct Package {
        uint32_t firmware = 0;
        uint32_t fpga = 0;
        bool operator==(const Package&) const = default;
    };
    enum class Content { Firmware, Fpga };

    // Null when `image` of `size` bytes is a good Quirn image holding `content` (of `version`
    // when it is not 0), else why not.
    static const char* RefuseImage(const uint8_t* image, uint32_t size, Content content, uint32_t version);
    // A download: the request with the block count, the bytes on pipe 1 and the status wait;
    // `holdThroughWait` keeps the command mutex for the wait.
    int Download(uint8_t request, const uint8_t* data, uint32_t size, bool holdThroughWait);
    int WriteChecked(uint8_t request, const uint8_t* data, uint32_t size, Content content);
    int SendFlashJunior(uint8_t request, const uint8_t* data, uint32_t size);
    // Waits for the write-done status bit to come (`on`) or go, at most `polls` reads 10 ms
    // apart; the number of reads, negative when it never did.
    int WaitForWriteDone(bool on, int polls);
    // The package of this check against the one that failed or did not take before.
    bool AlreadyTried(const Package& offered, const UpgradeQuery& query);
    void ShowNotice(const char* caption, const char* text);
    void ReportFailedUpdate(const Package& offered);
    void ClearFlags();
    bool IsSet(Flag flag) const { return flags_[flag].load(); }

    ScannerCommands& commands_;
    const RegistryParams* params_;
    std::atomic<bool> flags_[kFlags] = {};
    // The flash copy of the update check and of the image-file update.
    CFlashUtils working_;
    CFlashUtils fileImage_;
    // The package being written, and one that failed or did not take on this scanner.
    std::mutex packageMutex_;
    Package attempted_;
    Package failed_;
    std::atomic<bool> noticeShown_{false};
    char textArea_[128] = {};
};
