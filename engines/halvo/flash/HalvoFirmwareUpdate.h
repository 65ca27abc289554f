// The Halvo device's firmware update: the check at every connection with the firmware package
// library (a board in its boot loader is rebooted; a newer firmware is merged into the flash
// read from the scanner and programmed, with the notice for the user, then the board reboots),
// the update from a complete flash image with its read-back compare, and the compare of two
// images partition by partition.
//
// Nothing goes to the scanner that is not checked whole first: the package must be a good
// firmware image (flash/FirmwareImage.h) of the family, of the version offered, and the
// merged flash must hold together (its checksum page and upgrade-test page vouch for its boot
// loader and firmware, halvo/flash/HalvoFlashImage.h); otherwise the scanner keeps the
// firmware it has.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/flash/HalvoFlashAccess.h"

class CFlashUtils;

namespace halvo {

// GetUpdatePackage of the package library: type, device text, version text, FPGA version, new
// firmware out, new FPGA out, image out, image size out, parameter entries out, entry count
// out, context, context size.
using UpdatePackageFn = int (*)(uint32_t, const char*, const char*, uint32_t, uint32_t*, uint32_t*, uint8_t**,
                                uint32_t*, void**, uint32_t*, void*, uint32_t);

// What the update reads of its device beyond the flash access.
class FirmwareUpdateOwner : public FlashAccessOwner {
public:
    virtual uint32_t FirmwareVersion() const = 0;
    virtual std::string FirmwareText() const = 0;
    virtual std::string SerialText() const = 0;
    virtual uint32_t UpdateMessageLevel() const = 0;
    // Null when the package library or its entry is missing.
    virtual UpdatePackageFn UpdatePackage() const = 0;
    // The ResetBoardAfterFpgaUpdate setting.
    virtual bool ResetBoardAfterUpdate() const = 0;

protected:
    ~FirmwareUpdateOwner() = default;
};

class CHalvoFirmwareUpdate {
public:
    // The package library's device type of the Halvo scanners.
    static constexpr uint32_t kDeviceType = 2;
    static constexpr uint32_t kUpdatedNoticeMs = 2000;

    CHalvoFirmwareUpdate(CHalvoCommands& commands, FirmwareUpdateOwner& owner);
    ~CHalvoFirmwareUpdate();
    CHalvoFirmwareUpdate(const CHalvoFirmwareUpdate&) = delete;
    CHalvoFirmwareUpdate& operator=(const CHalvoFirmwareUpdate&) = delete;

    // 1 after a firmware write or a boot loader's reboot (the reboot-pending flag tells the
    // caller to connect again), else 0.
    int CheckForFirmwareUpgrade();
    bool RebootPending() const { return rebootPending_; }
    void ClearRebootPending() { rebootPending_ = false; }
    // The notice of an update goes with the device's connection.
    void CloseNotice();

    // The firmware partition (and with `withBoot` the boot partition) of `image` into the
    // scanner's flash, read back and compared.
    int FlashUpdate(const CFlashUtils& image, int withBoot, int notify);
    // The flash image file at `path`, with its boot partition and without the notice; the board
    // reboots after a good update when the owner says so.
    int FlashUpdateFromFile(const char* path);
    // Partition 13 of both images, or with `all` partitions 0 to 13 but 1, 3, 4 and 12, over
    // the reference's sizes.
    int FlashCompare(const CFlashUtils& readBack, const CFlashUtils& reference, int all);

    CHalvoFlashAccess& Access() { return access_; }
    CFlashUtils& Image() { return *image_; }

private:
    uint32_t Tag() const { return commands_.Owner().LogSerial(); }
    // Null when `package` may be merged and written, else why not.
    const char* RefusePackage(const uint8_t* package, uint32_t size, uint32_t offered) const;
    void ShowNotice(const char* caption, const char* text);

    CHalvoCommands& commands_;
    FirmwareUpdateOwner& owner_;
    CHalvoFlashAccess access_;
    std::unique_ptr<CFlashUtils> image_;  // the device's flash image
    std::atomic<bool> rebootPending_{false};
    std::atomic<bool> noticeShown_{false};
    char text_[128] = {};
};

}  // namespace halvo
