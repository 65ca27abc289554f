// The page scanner's firmware update: the check at every connection against the firmware the
// engine requires, and the update of the scanner's flash from a whole flash image (the one the
// engine carries, or a host's file) with the user's confirmation and a read-back compare. The
// flash access (commands, programming wait, read checks, partition compare) is the Halvo
// branch's (halvo/flash/HalvoFlashAccess.h).
//
// Nothing is written that is not checked first: the source's upgrade-test page must be all
// 0xBE and its checksum page must vouch for its boot program and firmware; the flash read from
// the scanner with the source's boot program, firmware, checksum page and upgrade-test page in
// it must hold together again. A write the settings or the user do not allow, or a board too
// old for the firmware, fails the update with nothing written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class CFlashUtils;
class CHalvoCommands;

namespace halvo {
class CHalvoFlashAccess;
}

namespace page {

// What the update reads of its device.
class PageFirmwareOwner {
public:
    // The running firmware's version word (top byte 1: only the boot firmware runs).
    virtual uint32_t RunningFirmware() const = 0;
    // The firmware the engine drives: an older one is updated at connection.
    virtual uint32_t RequiredFirmware() const = 0;
    // The AutoUpdate setting: 0 never at connection, 1 after the user's confirmation, 2 without.
    virtual uint32_t AutoUpdateSetting() const = 0;
    // The board's major and minor numbers of the manufacturing record read at this connection;
    // false when it could not be read.
    virtual bool BoardLevel(uint32_t* major, uint32_t* minor) const = 0;
    virtual int TraceFirmwareLog() = 0;
    virtual uint32_t LogTag() const = 0;

protected:
    ~PageFirmwareOwner() = default;
};

// How an engine's update asks before it writes, and what it says.
struct FirmwareUpdateStyle {
    // The write waits for the AutoUpdate setting: 1 the user's OK in the box (asked only with the
    // ask flag), 2 no box, anything else refuses it. Else the ask flag alone decides: five beeps
    // and the box, after which the write follows, or without the flag the write at once.
    bool confirmedBySetting;
    const char* caption;   // of the boxes
    const char* askText;   // the box before the write, with the running and the carried version
    const char* doneText;  // the box after a good read-back the user confirmed; null: none
    // The check's lines: the firmware up to date (logged always, or only with AutoUpdate on),
    // an older one with AutoUpdate off (null: none), after an update and after a failed one.
    const char* upToDateLine;
    bool upToDateLineAlways;
    const char* notUpToDateLine;
    const char* updatedLine;
    const char* failedLine;
    // The update's when the firmware read back is the source's.
    const char* comparedLine;
};
// The page-scanner engine's.
extern const FirmwareUpdateStyle kPageUpdateStyle;

class CPageFirmwareUpdate {
public:
    static constexpr uint32_t kAfterRebootMs = 1000;

    CPageFirmwareUpdate(CHalvoCommands& commands, halvo::CHalvoFlashAccess& access, PageFirmwareOwner& owner,
                        const FirmwareUpdateStyle& style);
    ~CPageFirmwareUpdate();
    CPageFirmwareUpdate(const CPageFirmwareUpdate&) = delete;
    CPageFirmwareUpdate& operator=(const CPageFirmwareUpdate&) = delete;

    // 0 when an update was due and failed or was refused, else 1; the reconnect-needed flag
    // tells that the board reboots (after an update, or once when only its boot firmware runs).
    int CheckForFirmwareUpgrade();
    bool ReconnectNeeded() const { return reconnectNeeded_; }
    void ClearReconnectNeeded() { reconnectNeeded_ = false; }

    // The firmware (and with `withBoot` the boot program) of `source` into the scanner, read
    // back and compared; `ask` lets the update ask the user (FirmwareUpdateStyle). 1 when the
    // read-back firmware is the source's.
    int FlashUpdate(const CFlashUtils& source, int withBoot, int ask);
    // A flash described by the scanner's resources: 0 when its layout block says so, else 1
    // (the fixed table; also when the block cannot be read).
    int IsLegacyFlashLayout();
    // Resource `resource` (0 to 15) of the scanner's table, read once the flash is idle, its
    // firmware log traced after it. 1, or 0 with device error 2 (37 for a resource past 15 or a
    // null pointer, nothing sent).
    int GetFlashResourceInfo(uint32_t resource, uint32_t* address, uint32_t* size, uint32_t* page);
    // `image`'s partition table from the scanner's resources, on a firmware newer than
    // 02.00.06.FF (nothing else, or without an image); a resource that is not read, or that
    // does not lie within the image, leaves its partition as it was. The resources taken.
    uint32_t LoadRomTableDescriptor(CFlashUtils* image);
    // The flash image of the file at `path` (at most the whole flash, at least up to the
    // firmware) as the source of an update without a box (so, where the setting confirms the
    // write, only with AutoUpdate 2); the board is not rebooted. 1 when the read-back firmware is the file's.
    int FlashUpdateFromFile(const char* path);
    // The partitions of both images over `b`'s sizes: with `all` 0, 2, 3, 4 and 7 to 13 and 15,
    // else the firmware only.
    int FlashCompare(const CFlashUtils& a, const CFlashUtils& b, int all);

    // The carried image, the image last read from (or written to) the scanner.
    const CFlashUtils& UpdateImage() const { return *update_; }
    CFlashUtils& OnBoardImage() { return *onBoard_; }

private:
    // The update with `onBoard_` laid out as the scanner's flash; its fixed table is set again
    // after it.
    int WriteAndCompare(const CFlashUtils& source, int withBoot, int ask);
    // Null when `source`, laid out by `table`'s partitions, may be written, else why not.
    const char* RefuseSource(const CFlashUtils& source, const CFlashUtils& table, int withBoot) const;
    // Whether the settings, and the user where they say so, allow the write.
    bool Confirmed(int ask, uint32_t fromVersion) const;
    // The scanner's whole flash into `image`, its checks logged by `image`'s table (a flash that
    // describes itself read again from its second page); false (with the firmware log) when it
    // cannot be read.
    bool ReadScanner(CFlashUtils& image, bool described);
    // Whether the running firmware tells the flash's layout by resources.
    bool HasResourceTable() const;
    // `image` laid out as the whole flash by the fixed table or, on a flash `described` by its
    // resources, by theirs: false unless every resource was read within the flash, none is
    // empty and no two overlap.
    bool TakeFlashTable(CFlashUtils& image, bool described);

    CHalvoCommands& commands_;
    halvo::CHalvoFlashAccess& access_;
    PageFirmwareOwner& owner_;
    const FirmwareUpdateStyle& style_;
    std::unique_ptr<CFlashUtils> update_;
    std::unique_ptr<CFlashUtils> onBoard_;
    std::atomic<bool> reconnectNeeded_{false};
    // A board found running only its boot firmware is rebooted or updated once per device.
    bool bootFirmwareHandled_ = false;
};

}  // namespace page
